// Conversions into a file system that fills up while the encoder writes: every container family
// must end as a failure that says so, with nothing left behind.

#include "EventLoopWait.h"
#include "TestMedia.h"
#include "engine/VideoConverter.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");

// One container format to try. The name becomes the suffix of the test's name, so it must be
// unique among the cases and hold only letters, digits and underscores, hence MPEG_TS.
struct Family {
    const char* name;
    const char* extension;
    const char* options;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Family.
// Without it a failure would print the struct's raw bytes, which are only pointers.
void PrintTo(const Family& family, std::ostream* os) {
    *os << family.name;
}

class FullDiskTest : public ::testing::TestWithParam<Family> {
protected:
    static void SetUpTestSuite() {
        clips_ = std::make_unique<QTemporaryDir>();
        // Every family's output of this clip is several times larger than the file system.
        clipMade_ = testmedia::MakeClip(Clip(), 3.0, true, true, QStringLiteral("320x240"));
    }
    static void TearDownTestSuite() { clips_.reset(); }
    static QString Clip() { return clips_->filePath("clip.avi"); }

    void SetUp() override {
        ASSERT_TRUE(clipMade_);
        if (geteuid() != 0) {
            GTEST_SKIP() << "mounting a small file system needs root";
        }
        const QByteArray target = QFile::encodeName(folder_.path());
        // The mount covers the temporary folder, so the job's output lands in 48 KiB. Even the
        // sound-only families overflow it: 3 s at 320 kbit/s is about 120 kB.
        if (mount("tmpfs", target.constData(), "tmpfs", 0, "size=48k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            // This must come before folder_ is destroyed, because a directory that is still a
            // mount point cannot be removed. MNT_DETACH lets the unmount succeed even if something
            // still holds a file open there.
            umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
        }
    }

    static std::unique_ptr<QTemporaryDir> clips_;
    static bool clipMade_;
    QTemporaryDir folder_;
    // TearDown also runs after a skipped SetUp, so this is set only once the mount has succeeded.
    bool mounted_ = false;
};

std::unique_ptr<QTemporaryDir> FullDiskTest::clips_;
bool FullDiskTest::clipMade_ = false;

TEST_P(FullDiskTest, FullFileSystemFailsTheJobAndLeavesNothing) {
    const Family& family = GetParam();
    int done = 0;
    TVideoConverter::Callbacks callbacks;
    callbacks.OnDone = [&](TVideoConverter&) { ++done; };
    TVideoConverter converter(callbacks);
    converter.Executable = kEncoder;
    converter.InputFile = Clip();
    converter.SetOutputFolder(folder_.path());
    converter.Extension = family.extension;
    converter.OutputName = "out";
    converter.AddParam({"option", family.options});
    // Starts as true, so the check below passes only if Encode really ran and returned false.
    bool ok = true;
    RunOnWorker([&] { ok = converter.Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(converter.LastLine().contains("No space left on device"))
        << converter.LastLine().toStdString();
    // Hidden files count as leftovers too. The listing sees the small file system itself, since
    // TearDown unmounts it only later.
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Families, FullDiskTest,
    ::testing::Values(Family{"MP4", ".mp4", "-c:v mpeg4 -b:v 3M -c:a aac"},
                      Family{"MOV", ".mov", "-c:v mpeg4 -b:v 3M -c:a aac"},
                      Family{"Matroska", ".mkv", "-c:v mpeg4 -b:v 3M -c:a aac"},
                      Family{"WebM", ".webm",
                             "-c:v libvpx -b:v 3M -deadline realtime -c:a libvorbis"},
                      Family{"AVI", ".avi", "-c:v mpeg4 -b:v 3M -c:a libmp3lame"},
                      Family{"MPEG", ".mpg", "-c:v mpeg2video -b:v 3M -c:a mp2"},
                      Family{"MPEG_TS", ".ts", "-c:v mpeg2video -b:v 3M -c:a mp2"},
                      Family{"MP3", ".mp3", "-vn -c:a libmp3lame -b:a 320k"},
                      Family{"AAC", ".m4a", "-vn -c:a aac -b:a 320k"},
                      Family{"WAV", ".wav", "-vn -c:a pcm_s16le"}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

} // namespace
