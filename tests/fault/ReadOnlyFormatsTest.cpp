// A custom format saved into a user data folder that cannot be written: the error names the file,
// and neither the document nor the catalogue changes. This process is root in CI, so the save
// runs with the file-system identity of an unprivileged user on the saving thread.
#include "ProgramRun.h"
#include "catalogue/CustomFormatsEditor.h"
#include "catalogue/VideoSettings.h"
#include "support/Error.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

const QByteArray kCustomFormats = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<CustomFormats><OutputFormats/><Formats/></CustomFormats>\n";

// File access on this thread as the unprivileged user, for the life of the object.
class ScopedFileUser {
public:
    ScopedFileUser() : old_(static_cast<uid_t>(setfsuid(fault::ChildUid()))) {
        setfsgid(fault::ChildGid());
    }
    ~ScopedFileUser() {
        setfsgid(getegid());
        setfsuid(old_);
    }
    ScopedFileUser(const ScopedFileUser&) = delete;
    ScopedFileUser& operator=(const ScopedFileUser&) = delete;

private:
    uid_t old_;
};

} // namespace

TEST(ReadOnlyFormatsTest, SavingIntoAReadOnlyDataFolderChangesNothing) {
    QTemporaryDir root;
    ASSERT_TRUE(fault::GiveTo(root.path(), 0755));
    const QString folder = root.filePath("Quorell");
    const QString document = folder + "/CustomFormats.xml";
    ASSERT_TRUE(fault::MakeFolderFor(folder, 0755));
    ASSERT_TRUE(fault::WriteFileFor(document, kCustomFormats, 0644));
    ASSERT_TRUE(fault::GiveTo(folder, 0555));

    TVideoSettings settings;
    settings.CustomFormatsPath = document;
    settings.LoadFromFile(QStringLiteral(QUORELL_APP_DIR "/Converter_2.0.zip.enc"));
    ASSERT_GT(settings.OutputFormats.Count(), 0);
    const int formats = settings.Formats.Count();

    TCustomProfile request;
    request.FormatName = "Mine";
    request.ProfileName = "Small";
    request.Container = settings.OutputFormats.At(0);
    QString error;
    {
        const ScopedFileUser unprivileged;
        try {
            TCustomFormatsEditor(settings).CreateProfile(request);
        } catch (const TError& e) {
            error = e.Message();
        }
    }
    EXPECT_TRUE(error.contains("Cannot write file \"" + document + "\"")) << error.toStdString();
    EXPECT_EQ(fault::ReadAll(document), kCustomFormats);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"CustomFormats.xml"});
    EXPECT_EQ(settings.Formats.Count(), formats);
    EXPECT_EQ(settings.Formats.FindByName("Mine"), nullptr);
}
