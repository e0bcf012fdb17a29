#include "EventLoopWait.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kCli = QStringLiteral(QUORELL_APP_DIR "/quorell-cli");

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

Result RunCli(const QStringList& args) {
    QProcess process;
    process.start(kCli, args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("a.avi"), 1.0));
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("b.mkv"), 1.0));
    }
    static void TearDownTestSuite() { media_.reset(); }
    static QString Media(const QString& name) { return media_->filePath(name); }

    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir out_;
};

std::unique_ptr<QTemporaryDir> CliTest::media_;

} // namespace

TEST_F(CliTest, ConvertsEveryFileAndKeepsGoingAfterAFailure) {
    const Result ok = RunCli({"--raw-options", "-c:v mpeg4 -c:a aac", "--extension", "mp4",
                              "--output", out_.path(), Media("a.avi"), Media("b.mkv")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"a.mp4", "b.mp4"}));
    EXPECT_TRUE(ok.out.contains("100%"));
    EXPECT_EQ(ok.out.count("OK"), 2);

    const Result partly = RunCli({"--raw-options", "-c:v mpeg4", "--extension", ".mkv", "--output",
                                  out_.path(), Media("missing.avi"), Media("a.avi")});
    EXPECT_EQ(partly.exitCode, 1);
    EXPECT_TRUE(partly.err.contains("missing.avi: no such file")) << partly.err.toStdString();
    EXPECT_TRUE(QFile::exists(out_.filePath("a.mkv")));
}

TEST_F(CliTest, EncoderFailureIsReportedWithItsWords) {
    const Result r = RunCli({"--raw-options", "-c:v no_such_encoder", "--extension", ".mp4",
                             "--output", out_.path(), Media("a.avi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("Error: ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("no_such_encoder")) << r.out.toStdString();
}

TEST_F(CliTest, UnusableCommandLinesAndFolders) {
    EXPECT_EQ(RunCli({"--extension", ".mp4", Media("a.avi")}).exitCode, 2);
    EXPECT_EQ(RunCli({"--bogus"}).exitCode, 2);

    QFile blocker(out_.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const Result r = RunCli({"--raw-options", "", "--extension", ".mp4", "--output",
                             out_.filePath("file/sub"), Media("a.avi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot write to the output folder: " + out_.filePath("file/sub")))
        << r.err.toStdString();
}

TEST_F(CliTest, InterruptStopsTheEncoderAndLeavesNothing) {
    QProcess process;
    process.start(kCli, {"--raw-options", "-vf realtime -c:v mpeg4", "--extension", ".mp4",
                         "--output", out_.path(), Media("a.avi"), Media("b.mkv")});
    ASSERT_TRUE(process.waitForStarted());
    // Wait for the encoder to be writing its temporary file.
    ASSERT_TRUE(WaitUntil([&] { return !QDir(out_.path()).isEmpty(); }, 20000));
    kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardOutput()).contains("Terminated"));
    EXPECT_TRUE(QDir(out_.path()).isEmpty());
}
