#include "engine/VideoConverter.h"
#include "EventLoopWait.h"
#include "TestMedia.h"
#include "support/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");

class VideoConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clipFolder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(Clip(), 2.0));
    }
    static void TearDownTestSuite() { clipFolder_.reset(); }
    static QString Clip() { return clipFolder_->filePath("clip.avi"); }

    // A converter set up the way a conversion job sets it up.
    std::unique_ptr<TVideoConverter> Make(const QString& input, const QString& name,
                                          const QStringList& options) {
        auto converter = std::make_unique<TVideoConverter>();
        converter->Executable = kEncoder;
        converter->InputFile = input;
        converter->SetOutputFolder(out_.path());
        converter->Extension = ".mp4";
        converter->OutputName = name;
        for (const QString& option : options) {
            converter->AddParam({"option", option});
        }
        return converter;
    }

    QStringList OutputFiles() const { return QDir(out_.path()).entryList(QDir::Files, QDir::Name); }

    static std::unique_ptr<QTemporaryDir> clipFolder_;
    QTemporaryDir out_;
};

std::unique_ptr<QTemporaryDir> VideoConverterTest::clipFolder_;

const QStringList kFast{"-c:v mpeg4", "", "-c:a aac"};

} // namespace

TEST_F(VideoConverterTest, ArgumentsOfTheConversion) {
    auto converter = Make("/in/ab.avi", "x", {});
    EXPECT_EQ(converter->GetArgs().section(' ', 2), "-y -v 10 -stats  \"\"");
    converter = Make("/in/a.avi", "x", {"", "-c:v mpeg4", "", " -b:v 1M"});
    EXPECT_EQ(converter->OptionsText(), "-c:v mpeg4  -b:v 1M");
    EXPECT_TRUE(converter->GetArgs().startsWith("-i \"/in/a.avi\" -y -v 10 -stats -c:v mpeg4"));
}

TEST_F(VideoConverterTest, ConvertsWithRisingProgressAndAFinalName) {
    auto converter = Make(Clip(), "clip", kFast);
    std::vector<int> positions;
    int done = 0;
    converter->OnProgress = [&](TVideoConverter&, int position, int duration) {
        positions.push_back(position);
        EXPECT_NEAR(duration, 2000, 100);
    };
    converter->OnDone = [&](TVideoConverter&) { ++done; };
    bool ok = false;
    RunOnWorker([&] { ok = converter->Encode(); });
    ASSERT_TRUE(ok) << converter->LastLine().toStdString();
    EXPECT_EQ(done, 1);
    ASSERT_FALSE(positions.empty());
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GT(positions[i], positions[i - 1]);
    }
    EXPECT_EQ(converter->OutputFile(), out_.filePath("clip.mp4"));
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"}); // the temporary file is gone
    EXPECT_NEAR(converter->Duration(), 2000, 100);
}

TEST_F(VideoConverterTest, SameInputTwiceGetsTheNextUniqueName) {
    for (const char* expected : {"clip.mp4", "clip - 1.mp4", "clip - 2.mp4"}) {
        auto converter = Make(Clip(), "clip", kFast);
        bool ok = false;
        RunOnWorker([&] { ok = converter->Encode(); });
        ASSERT_TRUE(ok);
        EXPECT_EQ(QFileInfo(converter->OutputFile()).fileName(), expected);
    }
    EXPECT_EQ(OutputFiles().size(), 3);
}

TEST_F(VideoConverterTest, UnsafeCharactersOfTheOutputNameBecomeUnderscores) {
    auto converter = Make(Clip(), "a:b%c?d", kFast);
    bool ok = false;
    RunOnWorker([&] { ok = converter->Encode(); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(QFileInfo(converter->OutputFile()).fileName(), "a_b_c_d.mp4");
}

TEST_F(VideoConverterTest, EncoderFailureLeavesNoDoneAndKeepsItsLastWords) {
    auto converter = Make(Clip(), "clip", {"-c:v no_such_encoder"});
    int done = 0;
    converter->OnDone = [&](TVideoConverter&) { ++done; };
    bool ok = true;
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(converter->WasTerminated());
    EXPECT_TRUE(converter->LastLine().contains("no_such_encoder"))
        << converter->LastLine().toStdString();
}

TEST_F(VideoConverterTest, ExitZeroWithoutAFileIsAFailure) {
    // The null muxer succeeds without writing anything.
    auto converter = Make(Clip(), "clip", {"-f null"});
    bool ok = true;
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(converter->LastLine(), "The encoder wrote no output file.");
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, StopDuringTheConversionDeletesTheTemporaryFile) {
    // The realtime filter holds the encoder to the clip's own pace.
    auto converter = Make(Clip(), "clip", {"-vf realtime", "-c:v mpeg4"});
    bool ok = true;
    std::atomic<bool> started = false;
    converter->OnProgress = [&](TVideoConverter& sender, int position, int) {
        if (position > 0 && !started.exchange(true)) {
            sender.Stop();
        }
    };
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_TRUE(started);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(converter->WasTerminated());
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, StopBeforeTheEncoderStartsKeepsItFromStarting) {
    auto converter = Make(Clip(), "clip", kFast);
    converter->Stop();
    bool ok = true;
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(converter->WasTerminated());
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, TwoJobsRacingForOneNameKeepBothFiles) {
    auto first = Make(Clip(), "same", kFast);
    auto second = Make(Clip(), "same", kFast);
    std::atomic<int> ok = 0;
    const std::unique_ptr<QThread> a(QThread::create([&] { ok += first->Encode() ? 1 : 0; }));
    const std::unique_ptr<QThread> b(QThread::create([&] { ok += second->Encode() ? 1 : 0; }));
    a->start();
    b->start();
    ASSERT_TRUE(WaitUntil([&] { return a->isFinished() && b->isFinished(); }, 60000));
    a->wait();
    b->wait();
    EXPECT_EQ(ok, 2);
    EXPECT_EQ(OutputFiles(), (QStringList{"same - 1.mp4", "same.mp4"}));
    EXPECT_NE(first->OutputFile(), second->OutputFile());
}

TEST_F(VideoConverterTest, AwkwardFileNamesReachTheEncoderUnchanged) {
    const QStringList names{"with \"quotes\" and spaces.avi", "-leading dash.avi",
                            QString::fromUtf8("n\xC3\xA4me \xE6\x97\xA5\xE6\x9C\xAC.avi"),
                            "back\\slash\\\".avi", QString(246, 'x') + ".avi"};
    QTemporaryDir in;
    for (const QString& name : names) {
        const QString input = in.filePath(name);
        ASSERT_TRUE(QFile::copy(Clip(), input)) << name.toStdString();
        const QString base = QFileInfo(input).completeBaseName();
        auto converter = Make(input, base, {"-c copy"});
        bool ok = false;
        RunOnWorker([&] { ok = converter->Encode(); });
        ASSERT_TRUE(ok) << name.toStdString() << ": " << converter->LastLine().toStdString();
        EXPECT_NEAR(converter->Duration(), 2000, 100) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(converter->OutputFile()));
        EXPECT_EQ(QFileInfo(converter->OutputFile()).fileName(),
                  QString(base).replace('"', '_').replace('\\', '_') + ".mp4");
    }
}

TEST_F(VideoConverterTest, MissingEncoderRaisesTheStartError) {
    auto converter = Make(Clip(), "clip", kFast);
    converter->Executable = "/nonexistent/ffmpeg";
    QString message;
    RunOnWorker([&] {
        try {
            converter->Encode();
        } catch (const TError& error) {
            message = error.Message();
        }
    });
    EXPECT_EQ(message, "Error creating process : 2");
}

TEST_F(VideoConverterTest, ProgressLineCutBetweenChunksIsReadWhole) {
    TVideoConverter converter;
    std::vector<int> positions;
    converter.OnProgress = [&](TVideoConverter&, int position, int) {
        positions.push_back(position);
    };
    converter.OnOutputConvert("frame=  1 time=00:00:01.00 bitrate=1\r");
    converter.OnOutputConvert("frame=  2 time=00:00:0"); // cut inside the time
    converter.OnOutputConvert("2.50 bitrate=1\rframe=  3 time=00:00:02.50 bitrate=1\r");
    converter.OnOutputConvert("frame=  4 time=00:00:03.00 bitrate=1\r\n");
    EXPECT_EQ(positions, (std::vector<int>{1000, 2500, 3000}));
    EXPECT_EQ(converter.LastLine(), "frame=  4 time=00:00:03.00 bitrate=1");
}

TEST_F(VideoConverterTest, MediaInformationOfAFile) {
    TVideoConverter converter;
    converter.Executable = kEncoder;
    TVideoInfo info;
    ASSERT_TRUE(converter.GetVideoInfo(Clip(), info));
    EXPECT_NEAR(info.DurationMSec, 2000, 100);
    EXPECT_EQ(info.FrameSize.left(7), "160x120");
    EXPECT_DOUBLE_EQ(info.FPS, 25.0);
    TVideoInfo missing;
    EXPECT_FALSE(converter.GetVideoInfo(clipFolder_->filePath("missing.avi"), missing));
}
