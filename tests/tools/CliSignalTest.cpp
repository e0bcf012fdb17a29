// Ctrl+C, SIGTERM and SIGHUP reach the headless converter in every phase of a run: loading,
// parsing batch lists, media queries, saving a batch list and converting. Each phase is held open
// by a stand-in (a named pipe that is written only after the signal, an encoder that sleeps), so
// the signal lands inside it.
#include "EventLoopWait.h"
#include "TestMedia.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers the information query with a made-up clip, or sleeps in it; "converts" by creating its
// output file and sleeping. Every call is logged.
const char* const kFakeEncoder = R"(#!/bin/bash
echo "$@" >> "$FAKE_LOG"
if [ $# -eq 2 ] && [ "$1" = -i ]; then
  if [ "$FAKE_MODE" = slow-query ]; then exec -a "$0" sleep 600; fi
  echo "Input #0, avi, from '$2':" >&2
  echo "  Duration: 00:00:10.00, start: 0.000000, bitrate: 100 kb/s" >&2
  echo "    Stream #0:0: Video: mpeg4, yuv420p, 160x120, 25 fps, 25 tbr" >&2
  exit 1
fi
: > "${@: -1}"
exec -a "$0" sleep 600
)";

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True when the process has a handler for the signal (the watcher is in place).
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (mask & (quint64{1} << (signal - 1))) != 0;
        }
    }
    return false;
}

// Processes whose command line names the program.
int ProcessesRunning(const QString& program) {
    int count = 0;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        QFile cmdline(processes.next() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains(program.toLocal8Bit())) {
            ++count;
        }
    }
    return count;
}

class CliSignalTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // An application folder of our own, so the stand-in encoder is the one the program finds.
        app_ = root_.filePath(QStringLiteral("app"));
        ASSERT_TRUE(QDir().mkpath(app_));
        const QDir shipped(QStringLiteral(QUORELL_APP_DIR));
        for (const QString& name : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name == QStringLiteral("quorell-cli")) {
                ASSERT_TRUE(QFile::copy(shipped.filePath(name), App(name)));
            } else if (name != QStringLiteral("ffmpeg")) {
                ASSERT_TRUE(QFile::link(shipped.filePath(name), App(name)));
            }
        }
        ASSERT_TRUE(WriteFile(App(QStringLiteral("ffmpeg")), kFakeEncoder));
        QFile::setPermissions(App(QStringLiteral("ffmpeg")),
                              QFile::permissions(App(QStringLiteral("ffmpeg"))) |
                                  QFileDevice::ExeOwner);
        out_ = root_.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out_));
        home_ = root_.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home_));
        log_ = root_.filePath(QStringLiteral("encoder.log"));
        input_ = root_.filePath(QStringLiteral("clip.avi"));
        ASSERT_TRUE(WriteFile(input_, "not really a clip"));
    }

    QString App(const QString& name) const { return app_ + QLatin1Char('/') + name; }

    // Starts the program and waits until it catches the signal of the test.
    void Start(const QStringList& args, const QString& mode = {}) {
        Launch(args, mode);
        ASSERT_TRUE(WaitUntil([this] { return Catches(cli_.processId(), GetParam()); }, 10000));
    }

    void Launch(const QStringList& args, const QString& mode = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/data"));
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        env.insert(QStringLiteral("FAKE_LOG"), log_);
        env.insert(QStringLiteral("FAKE_MODE"), mode);
        cli_.setProcessEnvironment(env);
        cli_.start(App(QStringLiteral("quorell-cli")), args);
        ASSERT_TRUE(cli_.waitForStarted());
    }

    int EncoderCalls() const { return static_cast<int>(EncoderLog().count('\n')); }
    // The calls that convert (the others are information queries).
    int Conversions() const {
        return static_cast<int>(EncoderLog().split('\n').filter(QStringLiteral(" -y ")).size());
    }
    QString EncoderLog() const {
        QFile log(log_);
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    // Sends the signal once the phase is under way, lets the stand-in go on if it must, and
    // checks how the run ended.
    void Interrupt(const std::function<bool()>& inPhase,
                   const std::function<void()>& release = {}) {
        ASSERT_TRUE(WaitUntil(inPhase, 20000)) << cli_.readAllStandardError().toStdString();
        ASSERT_EQ(kill(static_cast<pid_t>(cli_.processId()), GetParam()), 0);
        if (release) {
            release();
        }
        ASSERT_TRUE(cli_.waitForFinished(20000));
        stdout_ = QString::fromLocal8Bit(cli_.readAllStandardOutput());
        EXPECT_EQ(cli_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli_.exitCode(), 128 + GetParam()) << cli_.readAllStandardError().toStdString();
        EXPECT_EQ(ProcessesRunning(App(QStringLiteral("ffmpeg"))), 0);
        EXPECT_EQ(QDir(out_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Replaces a file by a named pipe of the same name, held open for writing so the program's
    // open returns at once and its read waits; the old content is returned, to be fed later.
    QByteArray MakePipe(const QString& path) {
        QFile file(path);
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        QFile::remove(path);
        EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        pipe_ = open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(pipe_, 0);
        return content;
    }

    // Writes the content into the pipe and closes it: the reader gets the content and its end.
    void Feed(const QByteArray& content) {
        EXPECT_EQ(write(pipe_, content.constData(), content.size()), content.size());
        close(pipe_);
        pipe_ = -1;
    }

    void TearDown() override {
        if (pipe_ >= 0) {
            close(pipe_);
        }
    }

    QTemporaryDir root_;
    QString app_;
    QString out_;
    QString home_;
    QString log_;
    QString input_;
    QProcess cli_;
    QString stdout_;
    int pipe_ = -1;
};

} // namespace

// A named pipe in place of a file that is read while loading was once waited for (and stopped only
// by a signal); it is refused now with the reason, and the run goes on or ends by itself.
TEST_P(CliSignalTest, APipeForTheUsersFormatsIsRefusedNotWaitedFor) {
    Start({QStringLiteral("--list")});
    ASSERT_TRUE(cli_.waitForFinished(20000));
    ASSERT_EQ(cli_.exitCode(), 0);
    const QString formats = home_ + QStringLiteral("/data/Quorell/CustomFormats.xml");
    ASSERT_TRUE(QFileInfo::exists(formats));
    MakePipe(formats);

    Launch({QStringLiteral("--list")});
    ASSERT_TRUE(cli_.waitForFinished(20000));
    const QString errors = QString::fromLocal8Bit(cli_.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("named pipe"))) << errors.toStdString();
}

TEST_P(CliSignalTest, APipeForABatchListIsRefusedNotWaitedFor) {
    const QString batch = root_.filePath(QStringLiteral("queue.txt"));
    MakePipe(batch);
    Launch({QStringLiteral("--format"), QStringLiteral("MP4"), QStringLiteral("--output"), out_,
            QStringLiteral("--batch"), batch});
    ASSERT_TRUE(cli_.waitForFinished(20000));
    EXPECT_EQ(cli_.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(cli_.readAllStandardError());
    EXPECT_TRUE(errors.contains(batch) && errors.contains(QStringLiteral("named pipe")))
        << errors.toStdString();
    EXPECT_EQ(EncoderCalls(), 0);
}

TEST_P(CliSignalTest, WhileAMediaQueryRuns) {
    const QString saved = root_.filePath(QStringLiteral("saved.xml"));
    Start({QStringLiteral("--format"), QStringLiteral("MP4"), QStringLiteral("--save-batch"), saved,
           input_},
          QStringLiteral("slow-query"));
    Interrupt([&] { return ProcessesRunning(App(QStringLiteral("ffmpeg"))) > 0; });
    EXPECT_FALSE(QFileInfo::exists(saved));
}

TEST_P(CliSignalTest, WhileSavingABatchListOfManyFiles) {
    QStringList args{QStringLiteral("--format"), QStringLiteral("MP4"),
                     QStringLiteral("--save-batch"), root_.filePath(QStringLiteral("saved.xml"))};
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) {
        const QString file = root_.filePath(QStringLiteral("clip%1.avi").arg(i));
        ASSERT_TRUE(WriteFile(file, "x"));
        args << file;
    }
    Start(args);
    Interrupt([&] { return EncoderCalls() >= 3; });
    EXPECT_LT(EncoderCalls(), kFiles);
    EXPECT_FALSE(QFileInfo::exists(root_.filePath(QStringLiteral("saved.xml"))));
}

TEST_P(CliSignalTest, WhileConverting) {
    Start({QStringLiteral("--format"), QStringLiteral("MP4"), QStringLiteral("--output"), out_,
           QStringLiteral("--threads"), QStringLiteral("2"), input_, input_});
    // Both encoders are writing their temporary files.
    Interrupt([&] { return QDir(out_).entryList(QDir::Files).size() == 2; });
}

TEST_P(CliSignalTest, WhileConvertingInTheRawForm) {
    Start({QStringLiteral("--raw-options"), QStringLiteral("-c:v mpeg4"),
           QStringLiteral("--extension"), QStringLiteral(".mp4"), QStringLiteral("--output"), out_,
           input_, input_});
    Interrupt([&] { return !QDir(out_).entryList(QDir::Files).isEmpty(); });
    EXPECT_EQ(Conversions(), 1) << "the second job must not start";
}

TEST_P(CliSignalTest, WhileAWatchConverts) {
    const QString watched = root_.filePath(QStringLiteral("watched"));
    ASSERT_TRUE(QDir().mkpath(watched));
    Start({QStringLiteral("--watch"), watched, QStringLiteral("--format"), QStringLiteral("MP4"),
           QStringLiteral("--settle"), QStringLiteral("1"), QStringLiteral("--output"), out_});
    ASSERT_TRUE(QFile::copy(input_, watched + QStringLiteral("/clip.avi")));
    // The encoder is writing its temporary file.
    Interrupt([&] { return !QDir(out_).entryList(QDir::Files).isEmpty(); });
    EXPECT_TRUE(stdout_.contains(QStringLiteral(" stopped clip.avi\n"))) << stdout_.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             switch (info.param) {
                             case SIGINT:
                                 return std::string("Interrupt");
                             case SIGTERM:
                                 return std::string("Terminate");
                             default:
                                 return std::string("HangUp");
                             }
                         });
