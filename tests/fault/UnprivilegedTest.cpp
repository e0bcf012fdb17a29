// The programs run as a user without privileges, meeting files and folders it may not read or
// write: an unreadable input or batch list, a read-only output folder, read-only settings and
// user data folders. Each is told with the file's name, nothing is lost, and the run goes on.
#include "EventLoopWait.h"
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "catalogue/ProductInfo.h"
#include "settings/RegistryKeys.h"

#include <csignal>

namespace {

// A well-formed catalogue with no formats in it. The tests compare the file with these bytes
// afterwards, so even a rewrite that means the same would show.
const QByteArray kCustomFormats = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<CustomFormats><OutputFormats/><Formats/></CustomFormats>\n";

// Modes are set for the child's user, because the programs run as that user and not as this
// process. Both inputs start readable, and a test then takes away just the permission it is about.
class UnprivilegedTest : public ProgramFixture {
protected:
    // The window program is started by one test; the other tests use the command line program.
    UnprivilegedTest()
        : ProgramFixture({QStringLiteral("quorell-cli"), QStringLiteral("quorell")}) {}

    // The clip is encoded once for the suite, and each test works on copies of it.
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("clip.avi"), 0.5));
    }
    // Destroying the folder object deletes the clip's folder now, rather than when static objects
    // are destroyed.
    static void TearDownTestSuite() { media_.reset(); }

    // Copies are needed for more than isolation: a QTemporaryDir is open to its owner alone, so a
    // child running as another user could not reach the clip there. GiveTo then makes the copies
    // the child's own.
    void SetUp() override {
        ProgramFixture::SetUp();
        for (const char* name : {"a.avi", "b.avi"}) {
            ASSERT_TRUE(QFile::copy(media_->filePath("clip.avi"), Root(name)));
            ASSERT_TRUE(fault::GiveTo(Root(name), 0644));
        }
    }

    // Puts the header line and the section line in front of the values. The values must bring
    // their own line ends, as nothing is added after them. The section name comes from the product
    // data, so it isn't repeated here.
    static QByteArray Settings(const QByteArray& values) {
        const TOEMInfo product = ReadProductInfo(QStringLiteral(QUORELL_APP_DIR "/reg.enc"));
        return "Quorell Registry 1\n[" +
               ComposeRegistryKeys(product.Company, product.Product).RegBaseKey.toUtf8() + "]\n" +
               values;
    }

    // Converts to files named after the inputs, a.avi giving a.mp4. The caller checks the exit
    // code, since some tests expect a failure.
    fault::TRunResult Convert(const QStringList& inputs) const {
        return Cli(
            QStringList{"--raw-options", "-c:v mpeg4", "--extension", ".mp4", "--output", Out()} +
            inputs);
    }

    static std::unique_ptr<QTemporaryDir> media_;
};

std::unique_ptr<QTemporaryDir> UnprivilegedTest::media_;

} // namespace

TEST_F(UnprivilegedTest, UnreadableInputsAreNamedAndTheOthersConvert) {
    // Mode 0000 shuts out the owner too, so the child cannot read a file it owns.
    ASSERT_TRUE(fault::GiveTo(Root("b.avi"), 0000));
    ASSERT_TRUE(fault::WriteFileFor(Root("list.txt"), Root("a.avi").toUtf8() + "\n", 0000));
    const QByteArray input = fault::ReadAll(Root("b.avi"));

    // The unreadable file comes first, so a.mp4 can appear only if the run goes on after the
    // failure. The exit code is still 1.
    const fault::TRunResult run = Convert({Root("b.avi"), Root("a.avi")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(Root("b.avi") + ": cannot be read")) << run.err.toStdString();
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files), QStringList{"a.mp4"});
    EXPECT_EQ(fault::ReadAll(Root("b.avi")), input);

    // The list names a.avi as well, but it cannot be opened; the a.avi given directly is what
    // converts.
    const fault::TRunResult batch =
        Cli({"--format", "MP4", "--output", Out(), "--batch", Root("list.txt"), Root("a.avi")});
    EXPECT_EQ(batch.exitCode, 1) << batch.err.toStdString();
    EXPECT_TRUE(batch.err.contains(Root("list.txt"))) << batch.err.toStdString();
    // The first run left a.mp4 and this one adds a file beside it, 1 + 1 = 2, so the earlier
    // result is not replaced.
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files).size(), 2) << batch.out.toStdString();
}

TEST_F(UnprivilegedTest, ReadOnlyOutputFolderIsNamedAndItsFilesKept) {
    ASSERT_TRUE(fault::WriteFileFor(Out("a.mp4"), "an earlier result", 0644));
    // Mode 0555 still lets the child list and enter the folder, but not create, rename or delete
    // in it.
    ASSERT_TRUE(fault::GiveTo(Out(), 0555));
    // The second folder does not exist and cannot be made inside the read-only one. The message
    // must name the folder that was asked for, not its parent.
    for (const QString& folder : {Out(), Out("sub")}) {
        SCOPED_TRACE(folder.toStdString());
        const fault::TRunResult run = Cli({"--raw-options", "-c:v mpeg4", "--extension", ".mp4",
                                           "--output", folder, Root("a.avi")});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("cannot write to the output folder: " + folder))
            << run.err.toStdString();
        // Neither a partial result nor the folder "sub" may be left behind.
        EXPECT_EQ(QDir(Out()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"a.mp4"});
        EXPECT_EQ(fault::ReadAll(Out("a.mp4")), "an earlier result");
    }
}

TEST_F(UnprivilegedTest, ReadOnlySettingsFolder) {
    struct TCase {
        const char* Name;
        QByteArray Content;
        const char* Told; // empty: nothing to tell
    };
    // Valid settings need no write here, so nothing is expected to be told. The garbage would have
    // to be moved aside, which the folder refuses.
    const std::vector<TCase> cases{
        {"settings file", Settings("\"ConverterThreads\"=dword:00000002\n"), ""},
        {"not a settings file", "\x01\x02 garbage", "cannot be kept aside"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Results of the preceding case would satisfy the check of the output names, so each case
        // starts with an empty folder.
        QDir(Out()).removeRecursively();
        ASSERT_TRUE(fault::MakeFolderFor(Out(), 0755));
        // The preceding case left the folder at 0555; it is opened for writing the file and closed
        // again afterwards.
        ASSERT_TRUE(fault::GiveTo(Config(), 0755));
        ASSERT_TRUE(fault::WriteFileFor(Config() + "/registry.reg", c.Content, 0644));
        ASSERT_TRUE(fault::GiveTo(Config(), 0555));
        const fault::TRunResult run = Convert({Root("a.avi"), Root("b.avi")});
        // Settings that cannot be used do not fail the conversion.
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (*c.Told != '\0') {
            EXPECT_TRUE(run.err.contains(Config() + "/registry.reg")) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.Told)) << run.err.toStdString();
        }
        EXPECT_EQ(QDir(Out()).entryList(QDir::Files), (QStringList{"a.mp4", "b.mp4"}));
        EXPECT_EQ(fault::ReadAll(Config() + "/registry.reg"), c.Content);
        EXPECT_EQ(QDir(Config()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"registry.reg"});
    }
}

TEST_F(UnprivilegedTest, WindowToldWhenItsSettingsCannotBeSaved) {
    // The window saves its settings as it closes; the folder refuses them.
    const QByteArray settings = Settings("\"ConverterThreads\"=dword:00000002\n");
    // The settings file stays writable to its owner. What refuses the save is the folder, closed
    // once both files are in place.
    ASSERT_TRUE(fault::WriteFileFor(Config() + "/registry.reg", settings, 0644));
    ASSERT_TRUE(fault::WriteFileFor(Data() + "/CustomFormats.xml", kCustomFormats, 0444));
    ASSERT_TRUE(fault::GiveTo(Config(), 0555));
    ASSERT_TRUE(fault::GiveTo(Data(), 0555));
    fault::TChild window(QStringList{Program("quorell")}, Environment(), Root("logs"));
    // Up once it listens for later starts.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Home("run/Quorell/Quorell.socket")); }))
        << window.OutputSoFar().toStdString();
    // A later start is answered once the window has its catalogue: a stop before that ends the
    // program without saving anything.
    const fault::TRunResult activated = fault::Run(QStringList{Program("quorell"), "-activate"},
                                                   Environment(), Root("logs"), 30000);
    ASSERT_EQ(activated.exitCode, 0) << activated.err.toStdString();
    window.Signal(SIGTERM);
    const fault::TRunResult run = window.Wait(30000);
    // A window ended by the signal itself would give 128 + 15 = 143. Zero means it closed in its
    // normal way, even though the save failed.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Settings file \"" + Config() + "/registry.reg\" cannot be saved"))
        << run.err.toStdString();
    EXPECT_EQ(fault::ReadAll(Config() + "/registry.reg"), settings);
    EXPECT_EQ(fault::ReadAll(Data() + "/CustomFormats.xml"), kCustomFormats);
}

TEST_F(UnprivilegedTest, ReadOnlyUserDataFolder) {
    // With the user's formats in a folder that cannot be written, and with no folder at all where
    // none can be made: the catalogue is listed and converts.
    ASSERT_TRUE(fault::WriteFileFor(Data() + "/CustomFormats.xml", kCustomFormats, 0444));
    ASSERT_TRUE(fault::GiveTo(Data(), 0555));
    fault::TRunResult run = Cli({"--format", "MP4", "--output", Out(), Root("a.avi")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A read-only folder is no reason for a warning while nothing has to be written to it.
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(fault::ReadAll(Data() + "/CustomFormats.xml"), kCustomFormats);
    EXPECT_EQ(QDir(Data()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"CustomFormats.xml"});

    // Entries can be deleted only from a folder that is writable, so it is opened before the
    // removal. Closing its parent then keeps the program from making it again.
    ASSERT_TRUE(fault::GiveTo(Data(), 0755));
    ASSERT_TRUE(QDir(Data()).removeRecursively());
    ASSERT_TRUE(fault::GiveTo(Home("data"), 0555));
    run = Cli({"--list"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("MP4"));
    EXPECT_TRUE(QDir(Home("data")).isEmpty());

    // The user's formats cannot be read: named, and the shipped formats are used alone.
    ASSERT_TRUE(fault::GiveTo(Home("data"), 0755));
    ASSERT_TRUE(fault::MakeFolderFor(Data(), 0755));
    // This time the folder is writable and the file is what cannot be read.
    ASSERT_TRUE(fault::WriteFileFor(Data() + "/CustomFormats.xml", kCustomFormats, 0000));
    run = Cli({"--list"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(Data() + "/CustomFormats.xml")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("MP4"));
    EXPECT_EQ(fault::ReadAll(Data() + "/CustomFormats.xml"), kCustomFormats);
}
