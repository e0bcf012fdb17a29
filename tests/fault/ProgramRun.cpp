/*
 * Sets up what a fault test needs on disk and runs real programs against it, measuring how they
 * end. The file helpers hand each path to the user the child runs as, which differs from the
 * test's own when that is root. An application folder is assembled from links and copies of the
 * shipped one, with an encoder that can be swapped. A child is then spawned with its output sent
 * to two files, and waiting for it reaps it and yields exit code, peak memory and text.
 */
#include "ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fault {

namespace {

constexpr uid_t kNobody = 65534;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The command as the child's user runs it: through setpriv when this process is root.
QStringList AsChildUser(const QStringList& command) {
    if (!RunningAsRoot()) {
        return command;
    }
    // setpriv replaces itself with the command, so the spawned pid is the program's own and
    // signals and memory figures apply to it. The "--" keeps setpriv from reading the command's
    // options as its own.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kNobody),
                       QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
                       QStringLiteral("--")} +
           command;
}

QString ReadText(const QString& path) {
    return QString::fromLocal8Bit(ReadAll(path));
}

} // namespace

bool RunningAsRoot() {
    return geteuid() == 0;
}

uid_t ChildUid() {
    return RunningAsRoot() ? kNobody : geteuid();
}

gid_t ChildGid() {
    return RunningAsRoot() ? kNobody : getegid();
}

bool GiveTo(const QString& path, mode_t mode) {
    const QByteArray native = Native(path);
    if (RunningAsRoot() && lchown(native.constData(), ChildUid(), ChildGid()) != 0) {
        return false;
    }
    // Set after creation, so the mode is exact whatever the umask took away.
    return chmod(native.constData(), mode) == 0;
}

bool MakeFolderFor(const QString& path, mode_t mode) {
    // Only the last folder changes owner and mode; parents that mkpath creates on the way stay
    // with the test's user.
    return QDir().mkpath(path) && GiveTo(path, mode);
}

bool WriteFileFor(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        return false;
    }
    file.close();
    return GiveTo(path, mode);
}

// A file that cannot be opened reads as empty, which ProcessesOf relies on when a process vanishes
// during the scan.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QProcessEnvironment IsolatedEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

TAppFolder::TAppFolder(const QString& path, const QStringList& programs) : path_(path) {
    if (!MakeFolderFor(path, 0755)) {
        return;
    }
    const QDir shipped(QStringLiteral(QUORELL_APP_DIR));
    for (const QString& name : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QFileInfo entry(shipped.filePath(name));
        if (entry.isDir()) {
            // A folder of its own, so a test can add files to it.
            if (!MakeFolderFor(Path(name), 0755)) {
                return;
            }
            const QDir inner(entry.filePath());
            for (const QString& file : inner.entryList(QDir::Files)) {
                if (!QFile::link(inner.filePath(file), Path(name + QLatin1Char('/') + file))) {
                    return;
                }
            }
        } else if (programs.contains(name)) {
            // Copied because a linked program's /proc exe entry would resolve to the shipped
            // folder instead of this one.
            if (!QFile::copy(shipped.filePath(name), Path(name)) || !GiveTo(Path(name), 0755)) {
                return;
            }
        } else if (name != QStringLiteral("ffmpeg") &&
                   !QFile::link(shipped.filePath(name), Path(name))) {
            return;
        }
    }
    // Reached only when every step above succeeded. The loop leaves ffmpeg out, so the encoder is
    // put in place here.
    ok_ = UseRealEncoder();
}

bool TAppFolder::RemoveEncoder() {
    QFile::remove(Encoder());
    // exists() follows links and is false for a dangling one, so the link itself is checked too.
    return !QFileInfo(Encoder()).exists() && !QFileInfo(Encoder()).isSymLink();
}

bool TAppFolder::UseRealEncoder() {
    return RemoveEncoder() && QFile::link(QStringLiteral(QUORELL_FFMPEG), Encoder());
}

bool TAppFolder::UseEncoderScript(const QByteArray& script) {
    // Removal comes first because writing through the existing link would overwrite the real
    // encoder.
    return RemoveEncoder() && WriteFileFor(Encoder(), script, 0755);
}

TChild::TChild(const QStringList& command, const QProcessEnvironment& env,
               const QString& outputFolder)
    : outPath_(outputFolder + QStringLiteral("/child.out")),
      errPath_(outputFolder + QStringLiteral("/child.err")) {
    const QStringList full = AsChildUser(command);
    std::vector<QByteArray> argBytes;
    for (const QString& arg : full) {
        argBytes.push_back(Native(arg));
    }
    // These pointers lead into argBytes, which must stay unchanged until the spawn has returned;
    // envp depends on envBytes in the same way.
    std::vector<char*> argv;
    for (QByteArray& arg : argBytes) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (const QString& entry : env.toStringList()) {
        envBytes.push_back(entry.toLocal8Bit());
    }
    std::vector<char*> envp;
    for (QByteArray& entry : envBytes) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray out = Native(outPath_);
    const QByteArray err = Native(errPath_);
    // The child opens these files before setpriv switches user, so the output folder need not be
    // writable for that user. The names are fixed, so another child given the same folder
    // truncates them.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

TChild::~TChild() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void TChild::Signal(int signal) const {
    // The guard matters: kill with -1, the value left after a reaped child, would signal every
    // process the caller may reach.
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

QString TChild::OutputSoFar() const {
    return ReadText(outPath_) + ReadText(errPath_);
}

TRunResult TChild::Wait(int timeoutMs) {
    TRunResult result;
    if (pid_ <= 0) {
        return result;
    }
    result.started = true;
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    rusage usage{};
    for (;;) {
        // Returns 0 while the child still runs, so the loop polls every 5 ms.
        const pid_t ended = wait4(pid_, &status, WNOHANG, &usage);
        if (ended == pid_) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return result;
        }
        // After the kill the loop goes on until the child is reaped, so a timed-out run still
        // reports its memory and an exit code.
        if (!result.timedOut && timer.elapsed() > timeoutMs) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
        }
        QThread::msleep(5);
    }
    // The system may reuse a reaped pid, so Signal and the destructor must no longer act on it.
    pid_ = -1;
    // Death by signal follows the shell's convention: SIGKILL is 9 and gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // In KiB on Linux, for the largest single process among the child and the descendants reaped
    // on its behalf, not their sum.
    result.peakRssKb = usage.ru_maxrss;
    result.out = ReadText(outPath_);
    result.err = ReadText(errPath_);
    return result;
}

TRunResult Run(const QStringList& command, const QProcessEnvironment& env,
               const QString& outputFolder, int timeoutMs) {
    TChild child(command, env, outputFolder);
    return child.Wait(timeoutMs);
}

QList<pid_t> ProcessesOf(const QString& program) {
    QList<pid_t> found;
    const QByteArray wanted = Native(program);
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        bool isNumber = false;
        const pid_t pid = processes.fileName().toInt(&isNumber);
        if (!isNumber) {
            continue;
        }
        const QByteArray stat = ReadAll(folder + QStringLiteral("/stat"));
        // The name in parentheses may itself contain ')', so the last one counts. In "42 (sh) Z 1"
        // it is at index 6 and the state at 8.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "Z") {
            continue; // gone, or a zombie nobody reaped yet
        }
        const QList<QByteArray> args = ReadAll(folder + QStringLiteral("/cmdline")).split('\0');
        // A script runs as its interpreter with the script's path second, as in "/bin/bash",
        // "/app/ffmpeg", hence the look at both arguments.
        const bool named =
            (!args.isEmpty() && args.at(0) == wanted) || (args.size() > 1 && args.at(1) == wanted);
        if (named || QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget() == program) {
            found << pid;
        }
    }
    return found;
}

} // namespace fault
