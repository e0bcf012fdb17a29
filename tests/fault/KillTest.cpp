// The headless converter and the window killed outright (SIGKILL) while two jobs convert: no
// encoder outlives them, the settings file and the custom formats document are whole, and the
// unfinished outputs left behind carry a name a later run knows.
#include "EventLoopWait.h"
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "catalogue/ProductInfo.h"
#include "engine/VideoConverter.h"
#include "settings/RegistryKeys.h"
#include "support/Xml.h"

#include <csignal>

namespace {

// Answers the information query with a made-up clip; "converts" by creating its output file and
// sleeping.
const QByteArray kSleepingEncoder = R"(#!/bin/bash
if [ $# -eq 2 ] && [ "$1" = -i ]; then
  echo "Input #0, avi, from '$2':" >&2
  echo "  Duration: 00:00:10.00, start: 0.000000, bitrate: 100 kb/s" >&2
  echo "    Stream #0:0: Video: mpeg4, yuv420p, 160x120, 25 fps, 25 tbr" >&2
  exit 1
fi
: > "${@: -1}"
exec -a "$0" sleep 600
)";

const QByteArray kCustomFormats = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<CustomFormats><OutputFormats/><Formats/></CustomFormats>\n";

class KillTest : public ProgramFixture {
protected:
    KillTest() : ProgramFixture({QStringLiteral("quorell-cli"), QStringLiteral("quorell")}) {}

    void SetUp() override {
        ProgramFixture::SetUp();
        ASSERT_TRUE(app_->UseEncoderScript(kSleepingEncoder));
        for (const char* name : {"a.avi", "b.avi"}) {
            ASSERT_TRUE(fault::WriteFileFor(Root(name), "not really a clip", 0644));
        }
        // Two at a time, into the test's output folder.
        const TOEMInfo product = ReadProductInfo(QStringLiteral(QUORELL_APP_DIR "/reg.enc"));
        const QByteArray key =
            ComposeRegistryKeys(product.Company, product.Product).RegBaseKey.toUtf8();
        settings_ = "Quorell Registry 1\n[" + key +
                    "]\n\"ConverterThreads\"=dword:00000002\n\"OutputFolder\"=\"" + Out().toUtf8() +
                    "\"\n";
        ASSERT_TRUE(fault::WriteFileFor(Config() + "/registry.reg", settings_, 0644));
        ASSERT_TRUE(fault::WriteFileFor(Data() + "/CustomFormats.xml", kCustomFormats, 0644));
    }

    // Both encoders write their outputs; the program is killed; nothing of it runs on.
    void KillWithTwoJobsRunning(fault::TChild& program) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return QDir(Out()).entryList(QDir::Files).size() == 2 &&
                       fault::ProcessesOf(app_->Encoder()).size() == 2;
            },
            30000))
            << program.OutputSoFar().toStdString();
        program.Signal(SIGKILL);
        const fault::TRunResult run = program.Wait(20000);
        EXPECT_EQ(run.exitCode, 128 + SIGKILL);
        // The encoders end with their parent; the kernel may take a moment to deliver it.
        EXPECT_TRUE(
            WaitUntil([&] { return fault::ProcessesOf(app_->Encoder()).isEmpty(); }, 10000));

        EXPECT_EQ(fault::ReadAll(Config() + "/registry.reg"), settings_);
        EXPECT_EQ(fault::ReadAll(Data() + "/CustomFormats.xml"), kCustomFormats);
        EXPECT_NO_THROW(TXmlDocument::ParseFile(Data() + "/CustomFormats.xml"));
        const QStringList left = QDir(Out()).entryList(QDir::Files);
        EXPECT_EQ(left.size(), 2);
        for (const QString& name : left) {
            EXPECT_TRUE(IsUnfinishedOutputName(name)) << name.toStdString();
        }
    }

    QByteArray settings_;
};

} // namespace

TEST_F(KillTest, HeadlessConverter) {
    fault::TChild cli(QStringList{Program("quorell-cli"), "--raw-options", "-c:v mpeg4",
                                  "--extension", ".mp4", "--output", Out(), "--threads", "2",
                                  Root("a.avi"), Root("b.avi")},
                      Environment(), Root("logs"));
    KillWithTwoJobsRunning(cli);
}

TEST_F(KillTest, Window) {
    fault::TChild window(
        QStringList{Program("quorell"), "-url:" + Root("a.avi"), "-url:" + Root("b.avi"), "-start"},
        Environment(), Root("logs"));
    KillWithTwoJobsRunning(window);
}

TEST(UnfinishedOutputName, IsKnownByItsForm) {
    EXPECT_TRUE(IsUnfinishedOutputName("quorell-unfinished-0A1B2C3D.mp4"));
    EXPECT_TRUE(IsUnfinishedOutputName("quorell-unfinished-0A1B2C3D"));
    EXPECT_FALSE(IsUnfinishedOutputName("quorell-unfinished-0a1b2c3d.mp4"));
    EXPECT_FALSE(IsUnfinishedOutputName("quorell-unfinished-0A1B2C3.mp4"));
    EXPECT_FALSE(IsUnfinishedOutputName("clip.mp4"));
    EXPECT_FALSE(IsUnfinishedOutputName("my quorell-unfinished-0A1B2C3D.mp4"));
}

TEST(UnfinishedOutputName, FilesOfAJobAreTheOutputAndItsStatistics) {
    EXPECT_EQ(UnfinishedFilesOf("/out/quorell-unfinished-0A1B2C3D.mp4"),
              (QStringList{"/out/quorell-unfinished-0A1B2C3D.mp4",
                           "/out/quorell-unfinished-0A1B2C3D.pass-0.log",
                           "/out/quorell-unfinished-0A1B2C3D.pass-0.log.mbtree",
                           "/out/quorell-unfinished-0A1B2C3D.kept.mp4"}));
    // A name the program did not give: nothing to remove.
    for (const char* other : {"/out/clip.mp4", "/out/quorell-unfinished-0a1b2c3d.mp4", "", "/"}) {
        EXPECT_TRUE(UnfinishedFilesOf(other).isEmpty()) << other;
    }
}
