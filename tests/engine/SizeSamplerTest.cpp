// The sample encodes of the size estimate, with the real encoder on a clip made at test time.

#include "ChildProcesses.h"
#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "TestMedia.h"
#include "engine/SizeEstimate.h"
#include "support/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The directory macro must expand to a string literal, because the compiler joins it with the file
// name.
const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");
// The window's samples run at the lowest level, which busy processes beside the test would starve.
constexpr int kNormal = 0;

// Constant quality video beside sound at a known bitrate.
const std::vector<TStringWithValue> kCrfProfile{
    {"Video", "-c:v libx264 -preset medium -crf 23 -pix_fmt yuv420p"},
    {"Audio", "-c:a aac -b:a 128k"},
    {"Rest", "-sn -dn -movflags +faststart"}};

class SizeSamplerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the clip
    // being there.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        input_ = dir_.filePath("clip.mkv");
        ASSERT_TRUE(testmedia::MakeClip(input_, 10, true, true, "320x240"));
    }

    TJobRequest Request() const {
        TJobRequest request;
        request.InputFile = input_;
        request.OutputFolder = dir_.path();
        request.OutputName = "clip";
        request.Extension = ".mp4";
        request.Options = kCrfProfile;
        request.Executable = kEncoder;
        return request;
    }

    QTemporaryDir dir_;
    QString input_;
};

TEST_F(SizeSamplerTest, EstimateIsNearTheRealConversionsSize) {
    const QString real = dir_.filePath("real.mp4");
    // These options repeat the profile above, word by word as arguments. A change to one must be
    // made to the other, or the comparison below measures two different encodes.
    ASSERT_TRUE(testmedia::RunFfmpeg(
        QStringList{"-i", input_, "-y"} +
        QStringList{"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-b:a", "128k", "-sn", "-dn", "-movflags", "+faststart", real}));
    // Without read information the sampler asks the encoder for the duration first.
    const std::unique_ptr<TSizeSampler> sampler = MakeEncoderSampler(Request(), kNormal);
    QSignalSpy estimated(sampler.get(), &TSizeSampler::Estimated);
    QSignalSpy failed(sampler.get(), &TSizeSampler::Failed);
    sampler->Start();
    // Waiting for either signal lets a failure end the test at once, with its reason printed,
    // instead of after two minutes.
    ASSERT_TRUE(WaitUntil([&] { return !estimated.isEmpty() || !failed.isEmpty(); }, 120000));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    // Gives a second, late signal the time to arrive, so that the count below can catch it.
    ASSERT_TRUE(SettleEvents());
    ASSERT_EQ(estimated.size(), 1);
    const double bytes = static_cast<double>(estimated.first().first().toLongLong());
    const auto realBytes = static_cast<double>(FileSizeOf(real));
    // Accepts a quarter either way: for a real file of 400000 bytes, estimates from 300000 to
    // 500000 pass.
    EXPECT_NEAR(bytes / realBytes, 1.0, 0.25) << bytes << " estimated, " << realBytes << " real";
}

TEST_F(SizeSamplerTest, FailureIsToldOnce) {
    TJobRequest request = Request();
    // The encoder rejects the unknown name, so no piece can succeed, and the whole sampler must
    // still report a single failure.
    request.Options = {{"Video", "-c:v no_such_encoder"}};
    const std::unique_ptr<TSizeSampler> sampler = MakeEncoderSampler(request, kNormal);
    QSignalSpy estimated(sampler.get(), &TSizeSampler::Estimated);
    QSignalSpy failed(sampler.get(), &TSizeSampler::Failed);
    sampler->Start();
    ASSERT_TRUE(WaitUntil([&] { return !failed.isEmpty(); }, 60000));
    ASSERT_TRUE(SettleEvents());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(estimated.isEmpty());
}

TEST_F(SizeSamplerTest, CancelKillsTheEncoderLeavesNoFileAndSendsNothing) {
    const QString temp = dir_.filePath("temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    // Qt takes its temporary folder from TMPDIR on Unix, so the sampler's files land where the
    // test can watch them. It has to be set before the sampler is made.
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp));
    // Searches subfolders too, as a sample need not lie directly in the temporary folder.
    const auto samples = [&temp] {
        QStringList files;
        QDirIterator it(temp, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
        return files;
    };
    // Cancelling and deleting the sampler in mid-work must have the same effect, so both run
    // through the same checks.
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "cancelled");
        std::unique_ptr<TSizeSampler> sampler = MakeEncoderSampler(Request(), kNormal);
        QSignalSpy estimated(sampler.get(), &TSizeSampler::Estimated);
        QSignalSpy failed(sampler.get(), &TSizeSampler::Failed);
        sampler->Start();
        // Caught while a piece is being written.
        ASSERT_TRUE(WaitUntil([&] { return !samples().isEmpty(); }, 60000));
        if (deleted) {
            sampler.reset();
        } else {
            sampler->Cancel();
        }
        // Checked without waiting: the encoder must be gone and the folder empty by the time
        // Cancel or the destructor returns.
        EXPECT_EQ(EncoderChildren(), 0);
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        // A signal already queued when the sampler was stopped would be delivered here and fail
        // the two checks that follow.
        ASSERT_TRUE(SettleEvents());
        EXPECT_TRUE(estimated.isEmpty());
        EXPECT_TRUE(failed.isEmpty());
    }
}

} // namespace
