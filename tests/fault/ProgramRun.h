#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// Running the program's executables as children of a fault test: in an application folder of the
// test's own (so the encoder can be replaced), with folders of the test's own, as an unprivileged
// user when the test runs as root, with the peak memory of the child measured.
namespace fault {

// The user and group a child runs as: nobody when this process is root, else this process's own.
uid_t ChildUid();
gid_t ChildGid();
bool RunningAsRoot();

// Creates the folder (and its parents) and gives it to the child's user with the mode.
bool MakeFolderFor(const QString& path, mode_t mode);

// Writes the file and gives it to the child's user with the mode.
bool WriteFileFor(const QString& path, const QByteArray& bytes, mode_t mode);

// Gives an existing file or folder to the child's user with the mode.
bool GiveTo(const QString& path, mode_t mode);

QByteArray ReadAll(const QString& path);

// HOME, XDG_CONFIG_HOME ($HOME/config), XDG_DATA_HOME ($HOME/data) and XDG_RUNTIME_DIR
// ($HOME/run) of their own; no documents folder from outside.
QProcessEnvironment IsolatedEnvironment(const QString& home);

// An application folder laid out like the build's: the named programs copied (a program finds its
// data beside its own file), every other file linked, and an encoder the test chooses.
class TAppFolder {
public:
    // Creates the folder, readable by the child's user.
    explicit TAppFolder(const QString& path, const QStringList& programs);

    bool Ok() const { return ok_; }
    QString Path(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    QString Encoder() const { return Path(QStringLiteral("ffmpeg")); }

    // The system's encoder, a stand-in script, or none at all.
    bool UseRealEncoder();
    bool UseEncoderScript(const QByteArray& script);
    bool RemoveEncoder();

private:
    QString path_;
    bool ok_ = false;
};

struct TRunResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // 128 + the signal when a signal ended it
    QString out;
    QString err;
    long peakRssKb = 0; // the child's peak resident memory (ru_maxrss)
};

// A child started as the child's user, its output going to files.
class TChild {
public:
    TChild(const QStringList& command, const QProcessEnvironment& env, const QString& outputFolder);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    // Waits for its end (killing it after the time); the result holds its exit and output.
    TRunResult Wait(int timeoutMs = 120000);
    QString OutputSoFar() const;

private:
    pid_t pid_ = -1;
    QString outPath_;
    QString errPath_;
};

// Runs the command to its end.
TRunResult Run(const QStringList& command, const QProcessEnvironment& env,
               const QString& outputFolder, int timeoutMs = 120000);

// Process ids of live processes (not zombies) whose executable or first argument is the path.
QList<pid_t> ProcessesOf(const QString& program);

} // namespace fault
