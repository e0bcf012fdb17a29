/*
 * Drives the wizard page by page through its widgets, as a user would, and then compares three
 * results: the catalogue in memory, a second catalogue loaded from the same document, and the
 * lines of the settings file. The fixture gives each test its own folder, an empty custom document
 * and a freshly loaded catalogue, which the wizards change in place. Helpers create and delete
 * formats through the wizard, and Outline and Stored turn catalogue and settings into plain lines
 * that can be compared. Tests about stored settings must call SaveConvOptionsValues before they
 * take their snapshot, since the deletions are checked against the keys it wrote.
 */
#include "formatdialogs/NewFormatWizard.h"

#include "EventLoopWait.h"
#include "ScriptedDialogs.h"
#include "TestMedia.h"
#include "WizardDriver.h"

#include "catalogue/CustomFormatsEditor.h"
#include "catalogue/JpegImage.h"
#include "catalogue/VideoSettings.h"
#include "engine/VideoConverter.h"
#include "joblist/OptionValues.h"
#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"
#include "widgets/CheckComboBox.h"
#include "widgets/PictureEditor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using wizarddriver::Child;
using wizarddriver::ChooseFormat;
using wizarddriver::FillProfile;
using wizarddriver::Finish;
using wizarddriver::Next;
using wizarddriver::PageName;

// A small shipped catalogue whose option values are real encoder options: a plain format and a
// format of a brand.
const char* const kCatalogue = R"xml(<Data>
<Categories>
  <category Name="Video" DisplayName="Video"/>
  <category Name="Audio" DisplayName="Audio"/>
</Categories>
<Params>
  <param name="vcodec" DisplayName="Video codec" Category="Video"><Items>
    <item name="mpeg4" value="-c:v mpeg4"/>
    <item name="mjpeg" value="-c:v mjpeg"/>
    <item name="copy" value="-c:v copy"/></Items></param>
  <param name="size" DisplayName="Frame size" Category="Video"><Items>
    <item name="orig" value=""/>
    <item name="small" value="-s 80x60"/></Items></param>
  <param name="acodec" DisplayName="Audio codec" Category="Audio"><Items>
    <item name="aac" value="-c:a aac"/>
    <item name="none" value="-an"/></Items></param>
</Params>
<OutputFormats>
  <outputformat name="mp4c" DisplayName="MP4 container" Extension=".mp4"><Params>
    <param name="vcodec"/><param name="size"/><param name="acodec"/>
  </Params></outputformat>
</OutputFormats>
<Formats>
  <format name="MP4" Category="format" IncludedByDefault="true"><Profiles>
    <profile name="Normal" BaseFormat="mp4c"><Values>
      <value name="vcodec" value="mpeg4"/><value name="acodec" value="aac"/>
    </Values></profile>
  </Profiles></format>
  <format name="Phone" Category="portable" Brand="Acme" IncludedByDefault="true"><Profiles>
    <profile name="Std" BaseFormat="mp4c"/>
  </Profiles></format>
</Formats>
</Data>)xml";

// Both section elements are present although they are empty: a document that lacks OutputFormats
// makes the wizard fail, as ABrokenDocumentChangesNothing shows.
const char* const kEmptyDocument =
    "<?xml version=\"1.0\"?>\n<CustomFormats><OutputFormats/><Formats/></CustomFormats>\n";

// Gives an empty array for a file that cannot be opened as well as for an empty one, so the two
// compare equal.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and took all bytes. The QFile closes on return, so a load right
// afterwards sees the complete content.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The names of the catalogue's formats, containers and profiles, to compare two catalogues.
QStringList Outline(const TVideoSettings& settings) {
    QStringList lines;
    for (const TOutputFormat& container : settings.OutputFormats) {
        QStringList params;
        for (const TParam& param : container) {
            // The items are those the container's own parameter offers, so a narrowed container
            // shows it: vcodec(mpeg4,mjpeg) against vcodec(mpeg4,mjpeg,copy).
            QStringList items;
            for (const TParamItem& item : param) {
                items.append(item.Name);
            }
            params.append(param.Name + "(" + items.join(',') + ")");
        }
        lines.append("container " + container.Name + " " + container.Extension + " " +
                     params.join(' '));
    }
    for (const TVideoFormat& format : settings.Formats) {
        // A custom profile is marked with an asterisk and followed by its container and values, as
        // in Small*@Clip_Small[acodec=aac,vcodec=mpeg4]. A profile without values ends in empty
        // brackets.
        QStringList profiles;
        for (const TVideoProfile& profile : format) {
            QStringList values;
            // A parameter may have no chosen item, which prints as a dash. An item whose option
            // text is empty still counts as chosen and prints its name, as in size=orig.
            for (const TParamWithValue& value : profile) {
                values.append(value.Param->Name + "=" +
                              (value.Value != nullptr ? value.Value->Name : "-"));
            }
            profiles.append(profile.Name + (profile.IsCustom ? "*" : "") + "@" +
                            profile.BaseFormat->Name + "[" + values.join(',') + "]");
        }
        // An empty brand leaves two spaces in a row, which the expected texts repeat. A dash
        // stands for a missing default or selected profile.
        lines.append("format " + format.Name + " " + format.Category + " " + format.Brand + " " +
                     profiles.join(' ') + " default " +
                     (format.DefaultProfile ? format.DefaultProfile->Name : "-") + " selected " +
                     (format.SelectedProfile ? format.SelectedProfile->Name : "-"));
    }
    return lines;
}

// Fixture with a temporary folder that holds both the custom document and the settings file, so
// nothing carries over from one test to the next.
class NewFormatWizardTest : public ::testing::Test {
protected:
    // Summary rows and message boxes are compared as English text, so the language has to be
    // loaded before any wizard opens. Once for the whole suite is enough.
    static void SetUpTestSuite() { ASSERT_TRUE(XMLLanguage().LoadLanguage("English")); }

    // The settings path is redirected before anything can use it, and the document is written
    // before the load because the wizards need an existing file to change. A failed ASSERT here
    // makes gtest skip the test body.
    void SetUp() override {
        Registry().SetFilePath(dir_.filePath("registry.reg"));
        ASSERT_TRUE(WriteAll(Document(), kEmptyDocument));
        settings_ = Load();
    }
    // Registry() is shared by the tests, so it is pointed away from this test's settings file
    // before dir_ removes the folder.
    void TearDown() override { Registry().SetFilePath(dir_.filePath("unused.reg")); }

    // The error boxes must contain this file name, so renaming it also means changing
    // ABrokenDocumentChangesNothing.
    QString Document() const { return dir_.filePath("CustomFormats.xml"); }

    // A fresh catalogue, loaded as at a start.
    std::unique_ptr<TVideoSettings> Load() const {
        // The path must be set before LoadFromStream, which brings in the custom formats along
        // with the shipped ones. The byte array is declared before the buffer that reads from it
        // and so outlives it.
        auto settings = std::make_unique<TVideoSettings>();
        settings->CustomFormatsPath = Document();
        QByteArray bytes(kCatalogue);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        settings->LoadFromStream(buffer, "catalogue");
        return settings;
    }

    // Boxes go to dialogs_, whose texts the helpers print when a wizard does not finish.
    std::unique_ptr<TNewFormatWizard> Open(int action) { return Open(action, dialogs_); }
    // The action is 0 for a new format, 1 for a new profile, 2 for deleting a format and 3 for
    // deleting a custom profile; -1 leaves the choice to the tsSelectAction page. Tests that count
    // boxes pass their own dialogs, which must outlive the wizard. It is shown because Qt reports
    // a child as visible only inside a visible window.
    std::unique_ptr<TNewFormatWizard> Open(int action, TDialogs& dialogs) {
        auto wizard = std::make_unique<TNewFormatWizard>(*settings_, dialogs, action);
        wizard->show();
        return wizard;
    }

    // Joins the two columns of each row on the last page. A colon in a label belongs to the cell
    // text, hence rows such as "Format name: = Clip".
    static QStringList Summary(const TNewFormatWizard& wizard) {
        QStringList rows;
        auto* list = Child<QTreeWidget>(wizard, "tlOptions");
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            rows.append(list->topLevelItem(row)->text(0) + " = " +
                        list->topLevelItem(row)->text(1));
        }
        return rows;
    }

    // Creates the custom format Clip with the profile, through the wizard.
    void CreateClip(const QString& profile) {
        // Starts on the welcome page, so the first Next leads to the page with the format name.
        auto wizard = Open(TNewFormatWizard::CreateFormat);
        Next(*wizard);
        Child<QLineEdit>(*wizard, "edFormatName")->setText("Clip");
        Next(*wizard);
        // The empty last argument leaves no option out, so the new container offers the same
        // parameters and items as mp4c, sorted by name: acodec, size, vcodec.
        FillProfile(*wizard, profile, {});
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(Finish(*wizard)) << dialogs_.Texts().join('\n').toStdString();
    }
    // Adds a profile to a format of the catalogue, through the wizard.
    void AddProfile(const QString& format, const QString& profile) {
        // Same path as CreateClip, except that an existing format, shipped or custom, is picked
        // from the list instead of being named.
        auto wizard = Open(TNewFormatWizard::CreateProfile);
        Next(*wizard);
        ChooseFormat(*wizard, format);
        Next(*wizard);
        FillProfile(*wizard, profile, {});
        ASSERT_TRUE(Finish(*wizard)) << dialogs_.Texts().join('\n').toStdString();
    }

    // Deletes the format, or with a profile name that custom profile of it, through the wizard
    // opened without a preset action. Whether it ended with OK.
    bool Delete(const QString& format, const QString& profile = {}) {
        // Going through the action page tests the radio buttons too: rbAction2 deletes a format,
        // rbAction3 a custom profile.
        auto wizard = Open(-1);
        Next(*wizard);
        wizard->findChild<QAbstractButton*>(profile.isEmpty() ? "rbAction2" : "rbAction3")
            ->setChecked(true);
        Next(*wizard);
        ChooseFormat(*wizard, format);
        // The profile list matters only for rbAction3. findText gives -1 for an unknown name,
        // which clears the choice instead of picking another profile.
        if (!profile.isEmpty()) {
            auto* profiles = Child<QComboBox>(*wizard, "cbProfileName");
            profiles->setCurrentIndex(profiles->findText(profile));
        }
        Next(*wizard);
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(PageName(*wizard), "tsFinish");
        return Finish(*wizard);
    }

    // Every line of the settings file but its first two (kind and generation): keys and values.
    QStringList Stored() const {
        // Read from the file and not through Registry(), so the comparison covers what has reached
        // the disk.
        QStringList lines = QString::fromUtf8(ReadAll(dir_.filePath("registry.reg"))).split('\n');
        return lines.mid(2);
    }
    // The stored lines without the keys at or below the key (relative to the options key).
    static QStringList Without(const QStringList& lines, const QString& key) {
        // Builds the expected settings from an earlier snapshot. With the key Clip\Big, the
        // sections Clip\Big and Clip\Big\Video go, while Clip and Clip\Small stay.
        const QString section = "[" + RegistryKeys().RegConvertOptionsKey + "\\" + key;
        QStringList kept;
        bool skipping = false;
        for (const QString& line : lines) {
            // A section runs to the next one, or to the comment lines that close the file.
            if (line.startsWith('[') || line.startsWith(';')) {
                // The closing bracket or a backslash must follow the key, so that Clip does not
                // also match a longer name such as Clip2. The comparison is case-sensitive.
                skipping = line == section + "]" || line.startsWith(section + "\\");
            }
            // The flag is updated before this test, so the header of a removed section is dropped
            // together with its values.
            if (!skipping) {
                kept.append(line);
            }
        }
        return kept;
    }

    // Declared first and so destroyed last: the folder is still there while the catalogue and the
    // dialogs go away.
    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;
    // The wizards edit this object in place. Assigning a new Load() frees the old catalogue, and
    // pointers to its formats and profiles must not be used after that.
    std::unique_ptr<TVideoSettings> settings_;
};

// Walks to the last page without finishing, so the catalogue stays as it was and the cases can
// share the name New. Clip is created first because the deletion case needs a format with a custom
// profile.
TEST_F(NewFormatWizardTest, PagesFollowTheAction) {
    CreateClip("Small");
    // Chosen repeats Preset when an action is preset, because the page handling below looks at
    // Chosen alone.
    struct TCase {
        int Preset;
        int Chosen; // chosen on the action page when nothing is preset
        QStringList Pages;
    };
    // The pages that both ways of creating share after the format has been named or picked.
    const QStringList create{"tsProfile", "tsAvailableOptions", "tsDefaultOptions", "tsFinish"};
    const std::vector<TCase> cases{
        {0, 0, QStringList{"tsWelcome", "tsGeneralData"} + create},
        {1, 1, QStringList{"tsWelcome", "tsSelectFormat"} + create},
        {-1, 0, QStringList{"tsWelcome", "tsSelectAction", "tsGeneralData"} + create},
        {-1, 3, {"tsWelcome", "tsSelectAction", "tsSelectFormat", "tsFinish"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pages.join(' ').toStdString());
        auto wizard = Open(c.Preset);
        QStringList seen{PageName(*wizard)};
        // The longest expected path has seven pages. The limit of ten ends the loop when a page
        // refuses to move on, and the comparison of the pages then fails.
        while (PageName(*wizard) != "tsFinish" && seen.size() < 10) {
            const QString page = PageName(*wizard);
            if (page == "tsSelectAction") {
                wizard->findChild<QAbstractButton*>(QStringLiteral("rbAction%1").arg(c.Chosen))
                    ->setChecked(true);
            } else if (page == "tsGeneralData") {
                Child<QLineEdit>(*wizard, "edFormatName")->setText("New");
            } else if (page == "tsSelectFormat") {
                // The profile list is shown only for deleting a profile; for a new profile the
                // page asks for the format alone.
                EXPECT_EQ(Child<QComboBox>(*wizard, "cbProfileName")->isVisible(), c.Chosen == 3);
                // A format with a brand is chosen by brand and name together, while Outline lists
                // it as Phone.
                ChooseFormat(*wizard, c.Chosen == 3 ? "Clip" : "Acme Phone");
                if (c.Chosen == 3) {
                    // Index 0 is Small, the only custom profile of Clip, as the summary below
                    // confirms.
                    Child<QComboBox>(*wizard, "cbProfileName")->setCurrentIndex(0);
                }
            } else if (page == "tsProfile") {
                Child<QLineEdit>(*wizard, "edtProfileName")->setText("P");
            } else if (page == "tsDefaultOptions") {
                auto* defaults = Child<QTreeWidget>(*wizard, "TLDefaultOptions");
                for (int row = 0; row < defaults->topLevelItemCount(); ++row) {
                    // The default of an option is picked in a combo box placed in the second
                    // column. Taking the first entry everywhere leaves no row without a choice.
                    qobject_cast<QComboBox*>(defaults->itemWidget(defaults->topLevelItem(row), 1))
                        ->setCurrentIndex(0);
                }
            }
            Next(*wizard);
            // A fatal failure inside Next returns from that helper only, so the loop has to stop
            // by itself.
            if (HasFatalFailure()) {
                break;
            }
            seen.append(PageName(*wizard));
        }
        EXPECT_EQ(seen, c.Pages);
        if (c.Chosen == 3) {
            EXPECT_EQ(Summary(*wizard),
                      QStringList({"Action = Delete custom profile", "Format name: = Clip",
                                   "Profile name: = Small"}));
        }
    }
}

// Follows one format from the wizard's input through the saved document and a fresh load to a
// converted file.
TEST_F(NewFormatWizardTest, CreatedFormatIsLoadedAgainAndConverts) {
    auto wizard = Open(TNewFormatWizard::CreateFormat);
    Next(*wizard);
    // Deliberately not square: the stored picture is expected to be 75 by 75, whatever the shape
    // of the source.
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir_.filePath("red.png")));
    ASSERT_TRUE(Child<TPictureEditor>(*wizard, "imgFormat")->LoadFile(dir_.filePath("red.png")));
    Child<QLineEdit>(*wizard, "edFormatName")->setText("Clip");
    // The spaces at both ends must be trimmed, the inner line break kept, and the angle brackets
    // must survive being written to XML and read back.
    Child<QPlainTextEdit>(*wizard, "memDesc")->setPlainText("  Small clips\nfor the <old> phone  ");
    Next(*wizard);
    // Frame size is left out, and so is copying the video stream.
    FillProfile(*wizard, "Small", "Frame size", 1); // "copy" of the video codec
    // Frame size has no row because it was left out. Audio comes before Video here, although the
    // catalogue declares Video first.
    EXPECT_EQ(Summary(*wizard),
              QStringList({"Action = Create custom format or profile", "Format name: = Clip",
                           "Profile name: = Small", "Output format: = MP4 container",
                           "Audio - Audio codec = aac", "Video - Video codec = mpeg4"}));
    ASSERT_TRUE(Finish(*wizard)) << dialogs_.Texts().join('\n').toStdString();

    // The shipped container keeps its full lists: the choices made in the wizard narrow only the
    // new container Clip_Small, which is named after format and profile. The new profile is both
    // default and selected.
    const QStringList expected{
        "container mp4c .mp4 vcodec(mpeg4,mjpeg,copy) size(orig,small) acodec(aac,none)",
        "container Clip_Small .mp4 acodec(aac,none) vcodec(mpeg4,mjpeg)",
        "format MP4 format  Normal@mp4c[vcodec=mpeg4,acodec=aac] default Normal selected Normal",
        "format Phone portable Acme Std@mp4c[] default Std selected Std",
        "format Clip custom  Small*@Clip_Small[acodec=aac,vcodec=mpeg4] default Small selected "
        "Small"};
    EXPECT_EQ(Outline(*settings_), expected);
    const TVideoFormat* clip = settings_->Formats.FindByName("Clip");
    EXPECT_TRUE(clip->Selected);
    EXPECT_EQ(clip->Picture.Image().size(), QSize(75, 75));
    EXPECT_EQ(clip->Description, "Small clips\nfor the <old> phone");

    // A start reads the same back, picture and description included.
    auto loaded = Load();
    EXPECT_EQ(Outline(*loaded), expected);
    // Points into loaded, which therefore has to live until the conversion setup has been taken.
    TVideoFormat* format = loaded->Formats.FindByName("Clip");
    EXPECT_EQ(format->Picture.Image().size(), QSize(75, 75));
    EXPECT_EQ(format->Description, "Small clips\nfor the <old> phone");
    // Pixel 37,37 is the middle of the 75 by 75 picture (75 / 2 = 37). The bound of 200 accepts a
    // red that is no longer exactly 255.
    EXPECT_GT(qRed(format->Picture.Image().pixel(37, 37)), 200);

    // And the new profile converts.
    ASSERT_TRUE(testmedia::MakeClip(dir_.filePath("in.avi"), 0.4));
    // The setup is taken for the current format, so this has to come before TakeConversionSetup.
    loaded->CurrentFormat = format;
    const auto setup = TakeConversionSetup(*loaded, dir_.filePath("."));
    ASSERT_TRUE(setup);
    TVideoConverter converter;
    converter.Executable = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");
    converter.InputFile = dir_.filePath("in.avi");
    converter.OutputName = "out";
    converter.Extension = setup->Extension;
    converter.SetOutputFolder(dir_.path());
    for (const TStringWithValue& pair : setup->Options) {
        converter.AddParam(pair);
    }
    // Video comes before audio in the options, although the profile lists acodec first. The texts
    // are the catalogue's item values for mpeg4 and aac.
    EXPECT_EQ(converter.OptionsText(), "-c:v mpeg4 -c:a aac");
    bool ok = false;
    // The lambda writes to a local variable that is read right afterwards, which relies on
    // RunOnWorker returning only once the lambda is done.
    RunOnWorker([&] { ok = converter.Encode(); });
    ASSERT_TRUE(ok) << converter.LastLine().toStdString();
    // The name is OutputName plus the container's extension, out and .mp4. QFileInfo gives size 0
    // for a missing file, so this also checks that it exists.
    EXPECT_TRUE(QFileInfo(dir_.filePath("out.mp4")).size() > 0);
}

TEST_F(NewFormatWizardTest, LongDropDownListsScrollInsteadOfFillingTheScreen) {
    auto wizard = Open(TNewFormatWizard::CreateProfile);
    Next(*wizard);
    ChooseFormat(*wizard, "MP4");
    Next(*wizard);
    // Each list gets 70 more entries, so one that grew with its content would be at least 70 rows
    // high.
    for (const char* name : {"cbFormatName", "cbProfileName", "cbOutputFormat"}) {
        auto* combo = Child<QComboBox>(*wizard, name);
        for (int i = 0; i < 70; ++i) {
            combo->addItem(QStringLiteral("Item %1").arg(i));
        }
        // The list must be open before it is measured, as its height is set when the popup is
        // shown.
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible()) << name;
        const int row = list->visualRect(list->model()->index(0, 0)).height();
        // The limit is in rows so that it holds for any font. With rows of 18 pixels, 70 entries
        // would need 1260, and the list must stay below 360.
        EXPECT_LT(list->height(), row * 20) << name;
        combo->hidePopup();
    }
}

// A new profile must not take over as default or selected when the format already has profiles of
// its own.
TEST_F(NewFormatWizardTest, ProfileAddedToAShippedFormatStaysBehindItsProfiles) {
    settings_->CurrentFormat = settings_->Formats.FindByName("MP4");
    AddProfile("MP4", "Tiny");
    const QString expected =
        "format MP4 format  Normal@mp4c[vcodec=mpeg4,acodec=aac] "
        "Tiny*@MP4_Tiny[acodec=aac,size=orig,vcodec=mpeg4] default Normal selected Normal";
    // Index 2 is MP4: the lines before it are the containers mp4c and MP4_Tiny.
    EXPECT_EQ(Outline(*settings_).at(2), expected);
    EXPECT_EQ(Outline(*Load()).at(2), expected);
    // Adding a profile must keep the format object itself, or the current format would point at
    // something that is gone.
    EXPECT_EQ(settings_->CurrentFormat, settings_->Formats.FindByName("MP4"));
}

// Names are compared without regard to case: mp4 clashes with MP4, ACME with the brand Acme and
// SMALL with Small. A backslash is refused because format and profile names become levels of a
// settings key, which a backslash separates.
TEST_F(NewFormatWizardTest, RefusedNamesKeepThePage) {
    CreateClip("Small");
    struct TCase {
        int Action;
        QString Format;
        QString Profile;
        QString Message;
    };
    const std::vector<TCase> cases{
        {0, "mp4", {}, "A format with this name already exists"},
        {0,
         "ACME",
         {},
         "This name is the brand of other formats. Please choose another format name."},
        {0, "a\\b", {}, "A name cannot contain a backslash (\\)."},
        {1, "Clip", "SMALL",
         "The format already has a profile with this name. Please choose "
         "another profile name."},
        {1, "MP4", "normal",
         "The format already has a profile with this name. Please choose "
         "another profile name."},
        {1, "MP4", "x\\y", "A name cannot contain a backslash (\\)."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        // New dialogs for each case, so that exactly one box can be expected. They are declared
        // before the wizard and so outlive it.
        TScriptedDialogs dialogs;
        auto wizard = Open(c.Action, dialogs);
        Next(*wizard);
        if (c.Action == 0) {
            Child<QLineEdit>(*wizard, "edFormatName")->setText(c.Format);
        } else {
            ChooseFormat(*wizard, c.Format);
        }
        // With action 0 this step is the one refused, for the format name. With action 1 it leads
        // to the profile page, and the next step is refused.
        Next(*wizard);
        if (c.Action == 1) {
            Child<QLineEdit>(*wizard, "edtProfileName")->setText(c.Profile);
            Next(*wizard);
        }
        EXPECT_EQ(PageName(*wizard), c.Action == 0 ? "tsGeneralData" : "tsProfile");
        // Fatal, because the lines below read the first box.
        ASSERT_EQ(dialogs.Boxes().size(), 1);
        EXPECT_EQ(dialogs.Boxes()[0].Type, QMessageBox::Warning);
        EXPECT_EQ(dialogs.Boxes()[0].Text, c.Message);
    }
    // The editor refuses the same on its own.
    TCustomProfile request;
    // The brand of the shipped Phone format. No dialogs are passed to the editor, so it reports
    // the refusal by throwing TError.
    request.FormatName = "Acme";
    request.ProfileName = "P";
    request.Container = settings_->OutputFormats.At(0);
    EXPECT_THROW(TCustomFormatsEditor(*settings_).CreateProfile(request), TError);
}

// Existing names are compared without case, but the result keeps the case it was given. Clip_Small
// exists, so clip and small become clip_small1. With CLIP_SMALL1 passed as taken too, the number
// goes on to Clip_Small2.
TEST_F(NewFormatWizardTest, ContainerNamesAreMadeFree) {
    CreateClip("Small");
    EXPECT_EQ(GeneratedContainerName(settings_->OutputFormats, "Clip", "Big"), "Clip_Big");
    EXPECT_EQ(GeneratedContainerName(settings_->OutputFormats, "clip", "small"), "clip_small1");
    EXPECT_EQ(GeneratedContainerName(settings_->OutputFormats, "Clip", "Small", {"CLIP_SMALL1"}),
              "Clip_Small2");
}

} // namespace

namespace {

// Undoes the additions one at a time until the catalogue equals the shipped one, and checks
// memory, document and settings after each deletion.
TEST_F(NewFormatWizardTest, DeletingRemovesWhatWasMadeAndOnlyItsOwnSettings) {
    const QStringList shipped = Outline(*settings_);
    CreateClip("Small");
    AddProfile("Clip", "Big");
    AddProfile("MP4", "Tiny");
    TVideoFormat* clip = settings_->Formats.FindByName("Clip");
    // Selects the profile that is deleted first, so that the selection has to move.
    clip->SelectedProfile = clip->FindProfile("Big");
    settings_->CurrentFormat = clip;
    SaveConvOptionsValues(*settings_);
    const QStringList stored = Stored();
    // Without this key the later comparisons could pass although nothing had been removed.
    ASSERT_TRUE(stored.contains("[" + RegistryKeys().RegConvertOptionsKey + "\\Clip\\Big\\Video]"));

    // The selected profile goes: the first remaining one becomes default and selected.
    ASSERT_TRUE(Delete("Clip", "Big")) << dialogs_.Texts().join('\n').toStdString();
    QStringList expected = shipped;
    // The shipped outline is mp4c, MP4, Phone. Inserting the two remaining custom containers at 1
    // and 2 moves MP4 to index 3, and Clip follows at the end.
    expected.insert(1, "container Clip_Small .mp4 acodec(aac,none) size(orig,small) "
                       "vcodec(mpeg4,mjpeg,copy)");
    expected.insert(2, "container MP4_Tiny .mp4 acodec(aac,none) size(orig,small) "
                       "vcodec(mpeg4,mjpeg,copy)");
    expected[3] = "format MP4 format  Normal@mp4c[vcodec=mpeg4,acodec=aac] "
                  "Tiny*@MP4_Tiny[acodec=aac,size=orig,vcodec=mpeg4] default Normal selected "
                  "Normal";
    expected.append("format Clip custom  Small*@Clip_Small[acodec=aac,size=orig,vcodec=mpeg4] "
                    "default Small selected Small");
    EXPECT_EQ(Outline(*settings_), expected);
    EXPECT_EQ(Outline(*Load()), expected);
    // Apart from the sections of Big, the file must be unchanged line by line, including the
    // values in the key of Clip itself.
    EXPECT_EQ(Stored(), Without(stored, "Clip\\Big"));
    EXPECT_EQ(settings_->CurrentFormat, clip);

    ASSERT_TRUE(Delete("Clip"));
    // The end is the line of Clip and index 1 its container Clip_Small. The last line is taken out
    // first, so that index 1 stays valid.
    expected.removeAt(expected.size() - 1);
    expected.removeAt(1);
    EXPECT_EQ(Outline(*settings_), expected);
    EXPECT_EQ(Outline(*Load()), expected);
    EXPECT_EQ(Stored(), Without(stored, "Clip"));
    // The deleted format was the current one. The pointer becomes null and does not move to
    // another format; clip must not be used from here on.
    EXPECT_EQ(settings_->CurrentFormat, nullptr);

    // The last custom profile of a shipped format goes; the format stays with its own.
    ASSERT_TRUE(Delete("MP4", "Tiny"));
    EXPECT_EQ(Outline(*settings_), shipped);
    EXPECT_EQ(Outline(*Load()), shipped);
    EXPECT_EQ(Stored(), Without(Without(stored, "Clip"), "MP4\\Tiny"));
    // The space after the name keeps the section elements Formats and OutputFormats from matching,
    // so this finds only elements with attributes.
    EXPECT_FALSE(ReadAll(Document()).contains("<Format "));
    EXPECT_FALSE(ReadAll(Document()).contains("<OutputFormat "));
}

// Covers the deletions that do not touch the selection: first a profile that is neither default
// nor selected, then the default.
TEST_F(NewFormatWizardTest, DeletingAProfileKeepsTheSelectedOneWhileItRemains) {
    CreateClip("Small");
    AddProfile("Clip", "Big");
    AddProfile("Clip", "Mid");
    TVideoFormat* clip = settings_->Formats.FindByName("Clip");
    clip->SelectedProfile = clip->FindProfile("Big");

    ASSERT_TRUE(Delete("Clip", "Mid")) << dialogs_.Texts().join('\n').toStdString();
    EXPECT_EQ(clip->SelectedProfile, clip->FindProfile("Big"));
    EXPECT_EQ(clip->DefaultProfile, clip->FindProfile("Small"));

    // The default goes: the first remaining profile takes its place; the selection stays.
    ASSERT_TRUE(Delete("Clip", "Small"));
    ASSERT_EQ(clip->Count(), 1);
    EXPECT_EQ(clip->DefaultProfile, clip->FindProfile("Big"));
    EXPECT_EQ(clip->SelectedProfile, clip->FindProfile("Big"));
}

// A custom format cannot remain without profiles, so deleting its last one also takes the format,
// its container and its whole settings key, not just the key of the profile.
TEST_F(NewFormatWizardTest, DeletingTheOnlyProfileDeletesTheFormat) {
    CreateClip("Small");
    settings_->CurrentFormat = settings_->Formats.FindByName("Clip");
    SaveConvOptionsValues(*settings_);
    const QStringList stored = Stored();
    ASSERT_TRUE(Delete("Clip", "Small"));
    EXPECT_EQ(settings_->Formats.FindByName("Clip"), nullptr);
    EXPECT_EQ(settings_->CurrentFormat, nullptr);
    EXPECT_EQ(settings_->OutputFormats.FindByName("Clip_Small"), nullptr);
    EXPECT_EQ(Stored(), Without(stored, "Clip"));
    EXPECT_EQ(Outline(*Load()), Outline(*settings_));
}

// A format named like a brand, from a document written before such names were refused, in two
// elements whose names differ in case: deleting it removes both, and leaves the values of the
// brand's formats, whose keys lie below its own.
TEST_F(NewFormatWizardTest, DeletingAFormatNamedLikeABrandKeepsTheBrandsSettings) {
    // Written by hand, because the wizard refuses a format named like a brand. The second format
    // refers to its container as acme_two, so the reference has to be found regardless of case.
    ASSERT_TRUE(WriteAll(Document(), R"(<CustomFormats><OutputFormats>
  <OutputFormat name="Acme_Own" Extension=".mp4"><Params><Param name="vcodec"/></Params></OutputFormat>
  <OutputFormat name="Acme_Two" Extension=".mp4"><Params><Param name="vcodec"/></Params></OutputFormat>
</OutputFormats><Formats>
  <Format name="Acme" category="custom" IncludedByDefault="True"><Profiles>
    <Profile name="Own" BaseFormat="Acme_Own"><Values><Value name="vcodec" value="mjpeg"/></Values></Profile>
  </Profiles></Format>
  <Format name="ACME" category="custom" IncludedByDefault="True"><Profiles>
    <Profile name="Two" BaseFormat="acme_two"><Values><Value name="vcodec" value="copy"/></Values></Profile>
  </Profiles></Format>
</Formats></CustomFormats>)"));
    settings_ = Load();
    const QStringList shipped = Outline(*settings_).mid(0, 1) + Outline(*settings_).mid(3, 2);
    SaveConvOptionsValues(*settings_);
    // The format's own values lie directly in this key, while those of the brand's format lie
    // below it in Acme\Phone.
    const QString key = RegistryKeys().RegConvertOptionsKey + "\\Acme";
    ASSERT_TRUE(RegValueExists(key + "\\Phone", "Selected"));
    ASSERT_TRUE(RegValueExists(key, "SelectedProfile"));

    ASSERT_TRUE(Delete("Acme"));
    EXPECT_TRUE(RegValueExists(key + "\\Phone", "Selected"));
    EXPECT_TRUE(RegValueExists(key + "\\Phone", "SelectedProfile"));
    // Checked value by value, because the key itself has to stay as the parent of Phone. The keys
    // of the two profiles can go as a whole.
    EXPECT_FALSE(RegValueExists(key, "Selected"));
    EXPECT_FALSE(RegValueExists(key, "SelectedProfile"));
    EXPECT_FALSE(Registry().KeyExists(key + "\\Own"));
    EXPECT_FALSE(Registry().KeyExists(key + "\\Two"));
    EXPECT_EQ(Outline(*settings_), shipped);
    EXPECT_EQ(Outline(*Load()), shipped);
}

// Spoils the document after the catalogue was loaded, then tries to create a format, delete a
// format and delete a profile. Each attempt must end in an error box, with document, catalogue and
// settings as they were.
TEST_F(NewFormatWizardTest, ABrokenDocumentChangesNothing) {
    struct TCase {
        const char* Name;
        std::function<void(const QString&)> Break;
    };
    const std::vector<TCase> cases{
        {"read-only",
         [](const QString& path) {
             QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         }},
        {"malformed",
         [](const QString& path) {
             WriteAll(path, "<CustomFormats><OutputFormats/><Formats>\n<Format name=\"x\">");
         }},
        {"without sections",
         [](const QString& path) { WriteAll(path, "<CustomFormats><Formats/></CustomFormats>"); }},
        {"missing", [](const QString& path) { QFile::remove(path); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first case leaves a read-only file that could not be opened for writing, so it is
        // removed before the new one is written.
        QFile::remove(Document());
        ASSERT_TRUE(WriteAll(Document(), kEmptyDocument));
        // A new catalogue has no Clip from the previous case, so CreateClip can use the name
        // again.
        settings_ = Load();
        CreateClip("Small");
        settings_->CurrentFormat = settings_->Formats.FindByName("Clip");
        SaveConvOptionsValues(*settings_);
        c.Break(Document());
        // The snapshots are taken after the damage, since it is the damaged document that has to
        // stay as it is.
        const QByteArray bytes = ReadAll(Document());
        const QFileInfo before(Document());
        const QStringList outline = Outline(*settings_);
        const QStringList stored = Stored();

        // Shared by the three attempts, so that one box from each adds up to the three expected
        // below.
        TScriptedDialogs dialogs;
        for (int action : {0, 2, 3}) {
            auto wizard = Open(action, dialogs);
            Next(*wizard);
            if (action == 0) {
                Child<QLineEdit>(*wizard, "edFormatName")->setText("Other");
                Next(*wizard);
                FillProfile(*wizard, "P", {});
            } else {
                ChooseFormat(*wizard, "Clip");
                Child<QComboBox>(*wizard, "cbProfileName")->setCurrentIndex(0);
                Next(*wizard);
            }
            // A disabled QAction ignores trigger(), so the state of the actions is brought up to
            // date first. Triggering directly fits an attempt that is meant to leave the wizard
            // open.
            wizard->UpdateActions();
            wizard->FinishAction()->trigger();
            EXPECT_TRUE(wizard->isVisible()) << action;
            EXPECT_NE(wizard->result(), QDialog::Accepted);
        }
        ASSERT_EQ(dialogs.Boxes().size(), 3);
        for (const TScriptedDialogs::TBox& box : dialogs.Boxes()) {
            EXPECT_EQ(box.Type, QMessageBox::Critical);
            EXPECT_TRUE(box.Text.contains("CustomFormats.xml")) << box.Text.toStdString();
        }
        EXPECT_EQ(ReadAll(Document()), bytes);
        EXPECT_EQ(QFileInfo(Document()).exists(), before.exists());
        EXPECT_EQ(QFileInfo(Document()).permissions(), before.permissions());
        // The format Other must not stay behind in memory, and Clip must still be there although
        // its deletion was tried twice.
        EXPECT_EQ(Outline(*settings_), outline);
        EXPECT_EQ(settings_->CurrentFormat, settings_->Formats.FindByName("Clip"));
        EXPECT_EQ(Stored(), stored);
    }
}

} // namespace
