// Jobs that copy the streams that already fit, with the real encoder on files made at test time.

#include "EventLoopWait.h"
#include "TestMedia.h"
#include "engine/EncoderWorker.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");

// An MP4 profile at the original size with its encoder's own quality, as the catalogue has it.
const std::vector<TStringWithValue> kMp4Original{
    {"Video", "-c:v libx264 -preset medium -profile:v high -pix_fmt yuv420p"},
    {"Size", "-vf scale=trunc(iw/2)*2:trunc(ih/2)*2"},
    {"Audio", "-c:a aac -b:a 160k"},
    {"Rest", "-sn -dn -movflags +faststart"}};

// The hashes of the file's video packets, as the encoder's frame checksum writer gives them.
QStringList VideoPacketHashes(const QString& file) {
    QProcess encoder;
    encoder.start(kEncoder,
                  {"-v", "error", "-i", file, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"});
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0) {
        return {};
    }
    // Each packet's size and checksum; its times are in the container's own time base.
    QStringList hashes;
    for (const QString& line : QString::fromLatin1(encoder.readAllStandardOutput()).split('\n')) {
        const QStringList fields = line.split(',');
        // Header lines start with '#'. A packet line has six fields, the last two being size and
        // checksum: "0, 512, 512, 512, 830, ab12" becomes "830 ab12".
        if (!line.startsWith('#') && fields.size() == 6) {
            hashes << fields[4].trimmed() + ' ' + fields[5].trimmed();
        }
    }
    return hashes;
}

class StreamCopyTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, and the tests only read the clips. The language is loaded
    // first because the tests compare the English wording of the reasons for copying or encoding.
    static void SetUpTestSuite() {
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
        clips_ = std::make_unique<QTemporaryDir>();
        // Two generated inputs, a moving test picture and a tone, cut to 2 seconds. The three
        // clips share these video settings and differ in their sound: AAC fits the profile, FLAC
        // does not, and PCM is for the copy that MP4 refuses.
        const QStringList source{
            "-f",       "lavfi",  "-i",   "testsrc2=size=320x240:rate=25",
            "-f",       "lavfi",  "-i",   "sine=frequency=440:sample_rate=48000",
            "-t",       "2",      "-c:v", "libx264",
            "-pix_fmt", "yuv420p"};
        ASSERT_TRUE(testmedia::RunFfmpeg(QStringList{"-y"} + source +
                                         QStringList{"-c:a", "aac", "-b:a", "96k", Fitting()}));
        ASSERT_TRUE(testmedia::RunFfmpeg(QStringList{"-y"} + source +
                                         QStringList{"-c:a", "flac", WithFlac()}));
        ASSERT_TRUE(testmedia::RunFfmpeg(QStringList{"-y"} + source +
                                         QStringList{"-c:a", "pcm_s16le", WithPcm()}));
    }
    static void TearDownTestSuite() { clips_.reset(); }
    // The three paths are valid only between the suite's set-up and tear-down, while the folder
    // exists.
    static QString Fitting() { return clips_->filePath("fitting.mp4"); }
    static QString WithFlac() { return clips_->filePath("flac.mkv"); }
    static QString WithPcm() { return clips_->filePath("pcm.mkv"); }

    // Carries no information about the input, so the job has to read it for itself unless a test
    // adds some.
    TJobRequest Request(const QString& input) const {
        TJobRequest request;
        request.Job = 1;
        request.InputFile = input;
        request.OutputFolder = out_.path();
        request.OutputName = "out";
        request.Extension = ".mp4";
        request.Options = kMp4Original;
        request.Executable = kEncoder;
        request.Choices.CopyStreams = true;
        return request;
    }

    // Runs the job to its end.
    bool Run(const TJobRequest& request) {
        auto worker = MakeEncoderWorker(request);
        bool ended = false;
        // Declared after the worker and the flag, so it is destroyed before both. That cuts the
        // connections, and no late signal can reach the local flag once this function returns.
        QObject context;
        QObject::connect(worker.get(), &TJobWorker::LogCommand, &context,
                         [this](const QString&, const QStringList& arguments) {
                             commands_.push_back(arguments);
                         });
        QObject::connect(worker.get(), &TJobWorker::LogText, &context,
                         [this](const QString& text) { log_ += text; });
        QObject::connect(worker.get(), &TJobWorker::StreamsChosen, &context,
                         [this](const QStringList& reasons) { streams_ = reasons; });
        QObject::connect(worker.get(), &TJobWorker::ProgressChanged, &context,
                         [this](int percent) { lastPercent_ = percent; });
        QObject::connect(worker.get(), &TJobWorker::Converted, &context,
                         [this](const QString& file) { converted_ = file; });
        QObject::connect(worker.get(), &TJobWorker::Failed, &context,
                         [this](const QString& reason) { error_ = reason; });
        QObject::connect(worker.get(), &TJobWorker::Ended, &context, [&ended] { ended = true; });
        // Started only when everything is connected, since a signal sent earlier would be lost.
        worker->Start();
        // True means only that the job ended, which a failed job does too. Whether it succeeded is
        // told by converted_ and error_, and false means that a minute passed without an end.
        return WaitUntil([&ended] { return ended; }, 60000);
    }

    QTemporaryDir out_;
    static std::unique_ptr<QTemporaryDir> clips_;
    // Kept in the order they were logged. A job may run other commands before the conversion, so
    // the tests look at the last one.
    std::vector<QStringList> commands_;
    QString log_;
    QStringList streams_;
    int lastPercent_ = 0;
    QString converted_;
    QString error_;
};

std::unique_ptr<QTemporaryDir> StreamCopyTest::clips_;

// The input's information is not known yet: the job reads it, then copies both streams, and the
// video packets come out as they went in.
TEST_F(StreamCopyTest, FittingInputIsCopiedPacketForPacket) {
    ASSERT_TRUE(Run(Request(Fitting())));
    ASSERT_FALSE(converted_.isEmpty()) << error_.toStdString() << log_.toStdString();
    ASSERT_EQ(streams_.size(), 2);
    // Only the start is compared, because the details after the profile name depend on the encoder
    // that made the clip.
    EXPECT_TRUE(streams_[0].startsWith("video copied: h264 High")) << streams_[0].toStdString();
    EXPECT_TRUE(streams_[1].startsWith("audio copied: aac")) << streams_[1].toStdString();
    EXPECT_TRUE(log_.contains("video copied"));
    ASSERT_FALSE(commands_.empty());
    const QStringList& conversion = commands_.back();
    EXPECT_TRUE(conversion.join(' ').contains("-c:v copy"));
    EXPECT_FALSE(conversion.contains("libx264"));
    EXPECT_EQ(lastPercent_, 100);
    const QStringList hashes = VideoPacketHashes(Fitting());
    // Needed before the comparison: two failed reads would both give empty lists and pass as
    // equal.
    ASSERT_FALSE(hashes.isEmpty());
    EXPECT_EQ(VideoPacketHashes(converted_), hashes);
}

TEST_F(StreamCopyTest, OnlyTheStreamThatFitsIsCopied) {
    TJobRequest request = Request(WithFlac());
    ASSERT_TRUE(Run(request));
    ASSERT_FALSE(converted_.isEmpty()) << error_.toStdString();
    ASSERT_EQ(streams_.size(), 2);
    EXPECT_TRUE(streams_[0].startsWith("video copied"));
    // The reason is compared whole, as it names both the codec found and the one the profile
    // wants.
    EXPECT_EQ(streams_[1], "audio encoded: flac is not the profile's aac");
    const QString conversion = commands_.back().join(' ');
    EXPECT_TRUE(conversion.contains("-c:v copy"));
    // The stream that does not fit is encoded with the profile's own audio options, unchanged by
    // the copy beside it.
    EXPECT_TRUE(conversion.contains("-c:a aac -b:a 160k"));
    EXPECT_EQ(VideoPacketHashes(converted_), VideoPacketHashes(WithFlac()));
}

TEST_F(StreamCopyTest, CopyTurnedOffEncodesEverything) {
    TJobRequest request = Request(Fitting());
    request.Choices.CopyStreams = false;
    ASSERT_TRUE(Run(request));
    ASSERT_FALSE(converted_.isEmpty()) << error_.toStdString();
    // With copying off no choice is made per stream, so no reasons are reported either.
    EXPECT_TRUE(streams_.isEmpty());
    EXPECT_TRUE(commands_.back().contains("libx264"));
}

// Information that no longer matches the file makes the job copy a stream the container refuses:
// the job fails with the encoder's reason and leaves no file behind.
TEST_F(StreamCopyTest, CopyTheContainerRefusesFailsTheJob) {
    TJobRequest request = Request(WithPcm());
    TReadMediaInfo read;
    // The stamp matches the file as it is now, so the job takes the information below as current
    // and does not read the file again.
    read.Stamp = FileStampOf(WithPcm());
    TStreamInfo audio;
    audio.Kind = TStreamKind::Audio;
    audio.Index = 1;
    // The file really holds pcm_s16le. Claiming AAC makes the sound look as if it fits the
    // profile, so the job chooses to copy it.
    audio.Codec = "aac";
    audio.SampleRate = 48000;
    audio.Channels = 1;
    audio.Bitrate = 96000;
    read.Info.Streams.All.push_back(audio);
    request.ReadInfo = read;
    ASSERT_TRUE(Run(request));
    EXPECT_TRUE(converted_.isEmpty());
    // One reason, because the information lists the audio stream alone, although the clip has
    // video as well.
    ASSERT_EQ(streams_.size(), 1);
    EXPECT_TRUE(streams_[0].startsWith("audio copied"));
    EXPECT_TRUE(error_.contains("Error initializing output stream")) << error_.toStdString();
    EXPECT_TRUE(log_.contains("codec pcm_s16le")) << log_.toStdString();
    // The refusal comes after the encoder has been started on an output file, so whatever it had
    // created must have been removed by the time the job ends.
    EXPECT_TRUE(QDir(out_.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
