// The headless converter filling a target size with a catalogue profile and the real encoder.

#include "TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// QUORELL_APP_DIR has to be a string literal macro, because it is joined to the program name at
// compile time.
const QString kCli = QStringLiteral(QUORELL_APP_DIR "/quorell-cli");

struct Result {
    int exitCode = -1;
    // Holds both streams here, standard error first and standard output after it, so a failed
    // check prints everything the run said.
    QString err;
};

// A run with its own settings, data and documents folders.
Result RunCli(const QString& home, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inserting replaces the inherited values, so the settings of whoever runs the tests cannot
    // change the outcome.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.remove("XDG_DOCUMENTS_DIR");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(kCli, args);
    // A minute of 640x360 in two passes (three at worst) on a busy machine.
    constexpr int kTimeoutMs = 900000;
    process.waitForFinished(kTimeoutMs);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()) +
                                    QString::fromLocal8Bit(process.readAllStandardOutput())};
}

class CliTargetTest : public ::testing::Test {
protected:
    // Runs once for the suite, as encoding a minute of video is too slow to repeat for each test.
    // The folder sits behind a pointer so that it is made here and deleted in TearDownTestSuite,
    // not at program exit.
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::RunFfmpeg({"-y",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc2=s=640x360:r=25:d=60",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:sample_rate=48000:d=60",
                                          "-ac",
                                          "2",
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "ultrafast",
                                          "-crf",
                                          "18",
                                          "-c:a",
                                          "aac",
                                          Clip()}));
    }
    static void TearDownTestSuite() { media_.reset(); }
    // Valid only between SetUpTestSuite and TearDownTestSuite, since it dereferences media_.
    static QString Clip() { return media_->filePath("minute.mkv"); }

    static std::unique_ptr<QTemporaryDir> media_;
    // Not static, so each test starts with empty folders; the check that a refused run leaves no
    // file depends on that.
    QTemporaryDir home_;
    QTemporaryDir out_;
};

std::unique_ptr<QTemporaryDir> CliTargetTest::media_;

} // namespace

// 2,000,000 bytes over 60 seconds is about 267 kb/s. With 64 kb/s for the sound, roughly 200 kb/s
// remain for the picture and the container.
TEST_F(CliTargetTest, AMinuteFillsTwoMegabytesWithoutGoingOver) {
    // The MP4 format's "Original size" profile, its sound at 64 kb/s so that the picture keeps
    // more than the least rate.
    const Result r =
        RunCli(home_.path(), {"--format", "MP4", "--profile", "Original size", "--set",
                              "AudioBitrate=64", "--target-size", "2M", "--output", out_.path(),
                              "--log-dir", out_.filePath("logs"), Clip()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // QFileInfo gives size 0 for a missing file, so the lower bound also catches an output that
    // was never written.
    const qint64 size = QFileInfo(out_.filePath("minute.mp4")).size();
    // The accepted window is 95 to 100 percent of the target: well filled, yet not a byte above
    // it.
    EXPECT_GE(size, 1'900'000);
    EXPECT_LE(size, 2'000'000);
    QFile log(out_.filePath("logs/minute.mkv.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The job's log shows the encoder options, so this proves that passes were used and the size
    // was not met by luck.
    EXPECT_TRUE(text.contains("-pass")) << text.toStdString();
    EXPECT_TRUE(text.contains("for the target 2.00 MB")) << text.toStdString();
}

// The two exit codes differ on purpose: 1 is for a well-formed request that cannot be met, 2 for a
// command line that cannot be understood. 500,000 bytes over 60 seconds leave only about 67 kb/s
// for sound, picture and container together.
TEST_F(CliTargetTest, ATargetThatCannotBeMetFailsBeforeEncodingAndWrongSizesAreUsageErrors) {
    const Result refused =
        RunCli(home_.path(), {"--format", "MP4", "--profile", "Original size", "--target-size",
                              "500K", "--output", out_.path(), Clip()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("The output cannot fit into 500 KB: the sound and the "
                                     "container alone take"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("the smallest size that would work is"))
        << refused.err.toStdString();
    EXPECT_TRUE(QDir(out_.path()).entryList(QDir::Files).isEmpty());

    struct Case {
        QStringList args;
        const char* told;
    };
    const QString clip = Clip();
    // The third case puts the option last so that no word follows it, and the fourth gives a valid
    // size but raw options in place of a format.
    const Case cases[] = {
        {{"--format", "MP4", "--target-size", "lots", clip}, "--target-size takes a size"},
        {{"--format", "MP4", "--target-size", "0", clip}, "--target-size takes a size"},
        {{"--format", "MP4", clip, "--target-size"}, "--target-size needs a value"},
        {{"--raw-options", "-c:v mpeg4", "--extension", ".mp4", "--output", "/tmp", "--target-size",
          "2M", clip},
         "--target-size needs --format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        const Result r = RunCli(home_.path(), c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.told)) << r.err.toStdString();
    }
}
