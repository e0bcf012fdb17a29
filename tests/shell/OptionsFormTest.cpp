/*
 * Drives the options dialog through its own widgets and checks what reaches the process-wide
 * language, converter priority and conversion count, and what reaches the registry. A change to
 * one of those three is in force at once. OK writes the settings, while Cancel, Escape and the
 * close box put the old values back. Because that state outlives a dialog, the fixture sets it
 * anew before each test and gives each test a registry path in its own temporary folder. The
 * language files are written once, before the first test. The last test measures the dialog's
 * layout in two languages and two font sizes.
 */
#include "shell/OptionsForm.h"
#include "shell/OptionsFrame.h"

#include "ScopedEnv.h"

#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "support/FileUtils.h"
#include "support/XmlLanguage.h"
#include "widgets/FlagPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// The language files of this test program's Lang folder. The program runs from a folder of its
// own, and every test process writes the same files whole, so parallel runs see the same folder.
const char* const kGerman = R"(<?xml version="1.0" encoding="UTF-8"?>
<Language name="Deutsch" Charset="1">
  <String name="cSbtnOK">Übernehmen</String>
  <String name="cSOptionsCaption">Einstellungen</String>
  <String name="cSOptionsTip">Hier wählen Sie Sprache, Vorrang und Anzahl der Umwandlungen.</String>
  <String name="cSLanguage">Sprache:</String>
  <String name="cSConverterPriority">Vorrang der Umwandlung:</String>
  <String name="cSConvertThreads">Höchstzahl gleichzeitiger Umwandlungen:</String>
  <String name="cSLow">Niedrig</String>
  <String name="cSBelowNormal">Unter normal</String>
  <String name="cSNormal">Normal</String>
  <String name="cSAboveNormal">Über normal</String>
  <String name="cSHigh">Hoch</String>
  <String name="cSConfigureFormats">Formate wählen</String>
  <String name="cSManageCustomFormats">Eigene Formate</String>
</Language>
)";
// Written as english.xml beside English.xml, so the two keys differ in case alone. This needs a
// file system that tells case apart; on one that does not, the second write would replace the
// first.
const char* const kLowerCaseEnglish =
    R"(<?xml version="1.0"?><Language name="english, small letters"/>)";
// A well-formed language file with no texts, stored under a key that has no flag picture. It also
// serves as the content of the file that vanishes in a later test.
const char* const kNoFlag = R"(<?xml version="1.0"?><Language name="Lingua Ignota"/>)";
// The text ends inside a start tag, so an XML parser must reject it.
const char* const kBroken = R"(<?xml version="1.0"?><Language name="Broken"><String)";

// QSaveFile writes to a temporary file and renames it on commit, so a process reading at the same
// moment gets the old or the new content, not half of it. A failed open or a short write stops the
// chain before commit, and the target stays as it was.
bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The index of the language entry with the key, -1 when it is not listed.
int LanguageIndex(const QComboBox& list, const QString& key) {
    // The comparison is case-sensitive, which keeps "English" and "english" apart. A test that
    // used the row of a similar key would load another file.
    for (int i = 0; i < list.count(); ++i) {
        if (list.itemData(i).toString() == key) {
            return i;
        }
    }
    return -1;
}

// Tests that use this fixture begin with English loaded, priority 0, two conversions and a new
// temporary folder. The expectations after a cancelled dialog name exactly these values, so a
// change in SetUp has to be carried over to them.
class OptionsFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString lang = LangFolder();
        ASSERT_TRUE(QDir().mkpath(lang));
        // The real English file is copied rather than imitated, because the tests compare against
        // its texts, such as "Options" and "Keep folder structure".
        QFile english(QStringLiteral(QUORELL_APP_DIR "/Lang/English.xml"));
        ASSERT_TRUE(english.open(QIODevice::ReadOnly));
        ASSERT_TRUE(WriteWhole(lang + "English.xml", english.readAll()));
        ASSERT_TRUE(WriteWhole(lang + "German.xml", kGerman));
        ASSERT_TRUE(WriteWhole(lang + "english.xml", kLowerCaseEnglish));
        ASSERT_TRUE(WriteWhole(lang + "NoFlag.xml", kNoFlag));
        ASSERT_TRUE(WriteWhole(lang + "Broken.xml", kBroken));
    }

    void SetUp() override {
        // The path is switched before a setting is touched, so that what a test stores goes to its
        // own folder and a value left by an earlier test is not found.
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        // The language lives in the process and not in the fixture. A test that ended in German
        // would otherwise hand German texts to the next one.
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
        SetConverterPriority(0);
        SetConverterThreads(2);
    }
    // The fixture's members are destroyed after TearDown, so the folder still exists when the path
    // is moved off the file the test used.
    void TearDown() override { Registry().SetFilePath(home_.filePath("unused.reg")); }

    // Looks for the value's presence and not its content. That tells a setting that was not
    // written from one written with its default, which the Read functions could not show.
    static bool Stored(QLatin1String name) {
        return RegValueExists(RegistryKeys().RegBaseKey, name);
    }

    // A shown dialog (showing fills it), with the format dialogs given.
    std::unique_ptr<TOptionsForm> Open(TOptionsForm::TFormatDialogs dialogs = {}) {
        auto form = std::make_unique<TOptionsForm>(std::move(dialogs));
        form->show();
        // Handles the events that showing has queued, such as layout requests, before a test looks
        // at the widgets.
        QCoreApplication::processEvents();
        return form;
    }

    // Must stay above config_: members are initialised in the order of declaration, and config_
    // takes its path from this folder.
    QTemporaryDir home_;
    ScopedEnv config_{"XDG_CONFIG_HOME", QFile::encodeName(home_.filePath("xdg"))};
};

// Filling the widgets emits the same change signals as a user's choice. If they were acted on
// while the dialog opens, the values in force would be overwritten, so both are read again after
// opening.
TEST_F(OptionsFormTest, ShowsThePriorityInForceAndChangesNothingWhileFilling) {
    const struct {
        int Priority;
        int Index;
        // The index is the priority plus 2: -2 gives 0, 0 gives 2 and 2 gives 4. The list has five
        // entries, so 7 has none; the selection is then empty, and 7 must still be in force
        // afterwards.
        const char* Text;
    } cases[] = {{0, 2, "Normal"}, {-2, 0, "Low"}, {2, 4, "High"}, {7, -1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Priority);
        SetConverterPriority(c.Priority);
        SetConverterThreads(3);
        // The form belongs to the loop body, so it is gone before the next priority is set.
        const auto form = Open();
        const TOptionsFrame& frame = form->Frame();
        EXPECT_EQ(frame.PriorityList()->count(), 5);
        EXPECT_EQ(frame.PriorityList()->currentIndex(), c.Index);
        EXPECT_EQ(frame.PriorityList()->currentText(), c.Text);
        EXPECT_EQ(frame.ThreadsEdit()->value(), 3);
        EXPECT_EQ(ConverterPriority(), c.Priority);
        EXPECT_EQ(ConverterThreads(), 3);
        EXPECT_EQ(XMLLanguage().CurrentLanguage(), "English");
    }
    EXPECT_FALSE(Stored(SettingsKeys::ConverterPriority));
}

// The default is on, so "not stored" and "stored as off" read differently. The first dialog
// unticks the box and cancels, which must leave no value behind; the second does the same with OK.
TEST_F(OptionsFormTest, CopyStreamsIsOnAtFirstAndStoredOnlyOnOk) {
    {
        const auto form = Open();
        EXPECT_TRUE(form->Frame().CopyStreamsBox()->isChecked());
        form->Frame().CopyStreamsBox()->setChecked(false);
        form->CancelButton().click();
    }
    EXPECT_FALSE(Stored(SettingsKeys::CopyStreams));
    EXPECT_TRUE(ReadCopyStreamsSetting());
    {
        const auto form = Open();
        form->Frame().CopyStreamsBox()->setChecked(false);
        form->OkButton().click();
    }
    EXPECT_FALSE(ReadCopyStreamsSetting());
    // A third dialog shows that the stored value is also read when the widgets are filled. The
    // temporary form lives until the end of this statement.
    EXPECT_FALSE(Open()->Frame().CopyStreamsBox()->isChecked());
}

// Works on one open dialog without pressing OK, so what it reads are the values in force and not
// the stored ones.
TEST_F(OptionsFormTest, PriorityAndConversionsTakeEffectAtOnceWithinTheirRange) {
    const auto form = Open();
    QSpinBox* threads = form->Frame().ThreadsEdit();
    EXPECT_EQ(threads->minimum(), 1);
    EXPECT_EQ(threads->maximum(), 5);
    // QSpinBox limits a value to its range before it signals the change: 9 arrives as 5, and 0
    // below arrives as 1.
    threads->setValue(9);
    EXPECT_EQ(ConverterThreads(), 5);
    threads->setValue(0);
    EXPECT_EQ(ConverterThreads(), 1);
    // The box already stands at its minimum, so a step down must leave 1 in force.
    threads->stepDown();
    EXPECT_EQ(ConverterThreads(), 1);
    threads->setValue(4);
    EXPECT_EQ(ConverterThreads(), 4);

    // Entry 1 means priority -1, by the same offset of 2 as when the list is filled.
    form->Frame().PriorityList()->setCurrentIndex(1);
    EXPECT_EQ(ConverterPriority(), -1);
    EXPECT_FALSE(Stored(SettingsKeys::ConverterThreads)) << "stored only on OK";
}

// Each way of cancelling runs against a dialog with the language, priority, conversions and a tick
// box changed, and must undo the lot. After that, two dialogs closed with OK show that the values
// stay. The order matters: the OK part relies on the cancelled rounds having stored nothing.
TEST_F(OptionsFormTest, ANewLanguageShowsAtOnceOkStoresItAndCancelTakesItBack) {
    const struct {
        const char* Name;
        std::function<void(TOptionsForm&)> Cancel;
    } cancels[] = {
        {"close box", [](TOptionsForm& form) { form.close(); }},
        {"Cancel", [](TOptionsForm& form) { form.CancelButton().click(); }},
        {"Escape",
         [](TOptionsForm& form) {
             // sendEvent delivers the key at once, so the dialog has been rejected by the time the
             // call returns.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&form, &escape);
         }},
    };
    for (const auto& cancel : cancels) {
        SCOPED_TRACE(cancel.Name);
        const auto form = Open();
        EXPECT_EQ(form->CancelButton().text(), "Cancel");
        QComboBox* languages = form->Frame().LanguageList();
        QComboBox* priorities = form->Frame().PriorityList();
        EXPECT_EQ(priorities->currentText(), "Normal");
        // Choosing the entry loads German straight away and retranslates the open dialog; the
        // expectations below read the new texts without reopening it.
        languages->setCurrentIndex(LanguageIndex(*languages, "German"));
        priorities->setCurrentIndex(3);
        form->Frame().ThreadsEdit()->setValue(4);
        EXPECT_TRUE(form->Frame().RememberJobListBox()->isChecked()) << "on by default";
        form->Frame().RememberJobListBox()->setChecked(false);
        EXPECT_EQ(XMLLanguage().CurrentLanguage(), "German");
        EXPECT_EQ(form->windowTitle(), "Einstellungen");
        EXPECT_EQ(form->findChild<QLabel*>("lLang")->text(), "Sprache:");
        EXPECT_EQ(form->findChild<QLabel*>("lTitleTip")->text(), "Einstellungen");
        EXPECT_EQ(form->Frame().FilterButton()->text(), "Formate wählen");
        // The entries of the priority list are translated too. The selection is made by index, so
        // it does not depend on their wording.
        EXPECT_EQ(priorities->itemText(0), "Niedrig");
        EXPECT_EQ(priorities->currentIndex(), 3);
        EXPECT_EQ(ConverterPriority(), 1) << "in force at once";
        // The OK button keeps its old text in this dialog although the German file has another
        // one. The dialog opened after OK further down expects that text.
        EXPECT_EQ(form->OkButton().text(), "OK") << "until the dialog opens again";

        cancel.Cancel(*form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(XMLLanguage().CurrentLanguage(), "English") << "taken back";
        EXPECT_EQ(ConverterPriority(), 0);
        EXPECT_EQ(ConverterThreads(), 2);
        EXPECT_FALSE(Stored(SettingsKeys::Language));
        EXPECT_FALSE(Stored(SettingsKeys::ConverterPriority));
        // With no value stored this reads the default, on, although the box was unticked before
        // cancelling.
        EXPECT_TRUE(ReadRememberJobListSetting());
    }

    {
        // This dialog changes the language alone. Its first expectation also shows that three
        // cancelled choices of German have left English selected.
        const auto form = Open();
        QComboBox* languages = form->Frame().LanguageList();
        EXPECT_EQ(languages->currentData().toString(), "English");
        languages->setCurrentIndex(LanguageIndex(*languages, "German"));
        form->OkButton().click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(XMLLanguage().CurrentLanguage(), "German");
    }
    // Opened while German is in force, so the list must start on the German key and the OK button
    // now carries its translated text.
    const auto form = Open();
    QComboBox* languages = form->Frame().LanguageList();
    EXPECT_EQ(languages->currentData().toString(), "German");
    EXPECT_EQ(form->OkButton().text(), "Übernehmen");
    form->Frame().PriorityList()->setCurrentIndex(3);
    form->Frame().ThreadsEdit()->setValue(4);
    form->Frame().RememberJobListBox()->setChecked(false);
    form->OkButton().click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(ReadRememberJobListSetting());
    EXPECT_EQ(ReadLanguageSetting(), "German");
    // Entry 3 is stored as priority 1 and not as the index, again 3 minus 2.
    EXPECT_EQ(ReadConverterPrioritySetting(), 1);
    EXPECT_EQ(ReadConverterThreadsSetting(), 4);
}

// The counterpart of the copy streams test for a setting that is off by default: here the
// cancelled tick is the one that must leave no trace.
TEST_F(OptionsFormTest, KeepFolderStructureIsOffAtFirstAndStoredOnlyOnOk) {
    {
        const auto form = Open();
        QCheckBox* keep = form->Frame().KeepFoldersBox();
        EXPECT_EQ(keep->text(), "Keep folder structure");
        EXPECT_FALSE(keep->isChecked());
        keep->setChecked(true);
        form->CancelButton().click();
    }
    EXPECT_FALSE(Stored(SettingsKeys::KeepFolderStructure));
    EXPECT_FALSE(ReadKeepFolderStructureSetting());
    {
        const auto form = Open();
        EXPECT_FALSE(form->Frame().KeepFoldersBox()->isChecked());
        form->Frame().KeepFoldersBox()->setChecked(true);
        form->OkButton().click();
    }
    EXPECT_TRUE(ReadKeepFolderStructureSetting());
    const auto form = Open();
    EXPECT_TRUE(form->Frame().KeepFoldersBox()->isChecked());
}

// The list is built from the files in the language folder, so its entries are looked up by key and
// not by position. Files of other test processes may be listed as well, which is why no total is
// expected.
TEST_F(OptionsFormTest, ListsEachReadableLanguageWithItsFlag) {
    const auto form = Open();
    const QComboBox& languages = *form->Frame().LanguageList();
    // Three outcomes are kept apart: no value when the key is not listed, a null image when it is
    // listed without an icon, and otherwise the icon's picture.
    const auto flagOf = [&languages](const QString& key) -> std::optional<QImage> {
        const int index = LanguageIndex(languages, key);
        if (index < 0) {
            return std::nullopt;
        }
        const QIcon icon = languages.itemIcon(index);
        return icon.isNull() ? QImage() : icon.pixmap(FlagPictureSize).toImage();
    };
    // Images are compared by content, so an entry carrying another country's flag fails. The
    // assertion on the next line matters, since two null images would count as equal.
    const QImage englishFlag = FlagPicture("FLAGENGLISH").toImage();
    ASSERT_FALSE(englishFlag.isNull());
    EXPECT_EQ(flagOf("English"), englishFlag);
    EXPECT_EQ(flagOf("english"), englishFlag) << "the key is upper-cased for the picture";
    EXPECT_EQ(flagOf("German"), FlagPicture("FLAGGERMAN").toImage());
    EXPECT_EQ(flagOf("NoFlag"), QImage()) << "listed, without a picture";
    EXPECT_EQ(flagOf("Broken"), std::nullopt) << "a file that cannot be read is left out";

    EXPECT_EQ(languages.currentData().toString(), "English") << "the exact key";
    // The visible text comes from the name attribute inside the file, the key from the file name:
    // German.xml is shown as "Deutsch".
    EXPECT_EQ(languages.itemText(LanguageIndex(languages, "German")), "Deutsch");
    EXPECT_EQ(languages.itemText(LanguageIndex(languages, "english")), "english, small letters");
}

// The list is filled once, on opening, so an entry can outlive its file. Loading then fails, and
// the list has to return to the language still in force instead of showing one that is not.
TEST_F(OptionsFormTest, ALanguageThatCannotBeLoadedLeavesTheOldOneSelected) {
    // Listed when the dialog opens, gone when it is chosen.
    const QString key = QStringLiteral("Vanishing%1").arg(QCoreApplication::applicationPid());
    // The process id in the key keeps parallel runs from removing each other's file.
    const QString path = LangFolder() + key + ".xml";
    ASSERT_TRUE(WriteWhole(path, kNoFlag));
    const auto form = Open();
    ASSERT_TRUE(QFile::remove(path));
    QComboBox* languages = form->Frame().LanguageList();
    languages->setCurrentIndex(LanguageIndex(*languages, key));
    EXPECT_EQ(XMLLanguage().CurrentLanguage(), "English");
    EXPECT_EQ(languages->currentData().toString(), "English");
    EXPECT_EQ(form->windowTitle(), "Options");
}

// The dialog takes its two format dialogs as callbacks. Without them the buttons have nothing to
// open and stay disabled.
TEST_F(OptionsFormTest, FormatButtonsOpenTheirDialogsOverTheWindowOrWaitDisabled) {
    {
        const auto form = Open();
        EXPECT_FALSE(form->Frame().FilterButton()->isEnabled());
        EXPECT_FALSE(form->Frame().ManageCustomFormatsButton()->isEnabled());
    }
    QWidget* filterParent = nullptr;
    int wizardOpened = 0;
    // The first callback belongs to the filter button, the second to the button for custom
    // formats. Recording the parent shows that the dialog passes itself, so what opens lies over
    // it.
    const auto form = Open({[&filterParent](QWidget* parent) { filterParent = parent; },
                            [&wizardOpened](QWidget*) { ++wizardOpened; }});
    form->Frame().FilterButton()->click();
    EXPECT_EQ(filterParent, form.get());
    EXPECT_EQ(wizardOpened, 0);
    form->Frame().ManageCustomFormatsButton()->click();
    EXPECT_EQ(wizardOpened, 1);
}

// The window is as large as its texts need in the font and language in force, at least the
// design size, and keeps that size.
TEST_F(OptionsFormTest, SizedByItsContentsWithEveryTextWholeAndTheButtonsClearOfTheControls) {
    // The application font is shared by the whole process, so it is kept here and set back after
    // the last case.
    const QFont normalFont = QApplication::font();
    const struct {
        const char* Language;
        double FontScale;
    } cases[] = {{"English", 1.0}, {"German", 1.0}, {"English", 1.8}, {"German", 1.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + " at " + std::to_string(c.FontScale));
        ASSERT_TRUE(XMLLanguage().LoadLanguage(c.Language));
        QFont font = normalFont;
        // Scaled from the saved font and not from the current one, or the factors would multiply
        // from case to case.
        font.setPointSizeF(normalFont.pointSizeF() * c.FontScale);
        QApplication::setFont(font);
        QCoreApplication::processEvents();

        QWidget owner;
        // An owner filling the free screen area leaves room to centre the dialog even at the large
        // font.
        owner.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        owner.show();
        // Declared after its owner and therefore destroyed first. In the other order the owner
        // would delete this child, which lives on the stack.
        TOptionsForm form({}, &owner);
        form.show();
        QCoreApplication::processEvents();
        EXPECT_GE(form.width(), TOptionsForm::ClientWidth);
        EXPECT_GE(form.height(), TOptionsForm::ClientHeight);
        if (c.FontScale == 1.0 && QString(c.Language) == "English") {
            EXPECT_EQ(form.size(), QSize(TOptionsForm::ClientWidth, TOptionsForm::ClientHeight))
                << "the design size when the texts fit it";
        }
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        // Centring halves widths and heights in whole pixels, so the centres may lie up to two
        // pixels apart, counting both axes together.
        EXPECT_LE((form.geometry().center() - owner.geometry().center()).manhattanLength(), 2);
        EXPECT_TRUE(form.OkButton().isDefault());

        // The buttons' own positions are relative to their parent widgets. Mapping them to the
        // form gives coordinates that can be compared with those of other widgets.
        const QRect ok(form.OkButton().mapTo(&form, QPoint(0, 0)), form.OkButton().size());
        const QRect cancel(form.CancelButton().mapTo(&form, QPoint(0, 0)),
                           form.CancelButton().size());
        EXPECT_LT(ok.right(), cancel.left()) << "OK, then Cancel";
        // A QRect's right edge is its last pixel. In a form 400 wide the button must reach 384 or
        // more, which leaves at most 15 pixels beside it.
        EXPECT_GE(cancel.right(), form.width() - 16) << "at the bottom right";
        EXPECT_GE(cancel.bottom(), form.height() - 16);
        for (QWidget* child : form.findChildren<QWidget*>()) {
            if (!child->isVisible() || !child->children().isEmpty()) {
                continue; // panels and the frame hold the others
            }
            SCOPED_TRACE(child->objectName().toStdString());
            const QRect inForm(child->mapTo(&form, QPoint(0, 0)), child->size());
            EXPECT_TRUE(form.rect().contains(inForm));
            // The two buttons are left out here, as each would overlap itself.
            if (child != &form.OkButton() && child != &form.CancelButton()) {
                EXPECT_FALSE(inForm.intersects(ok));
                EXPECT_FALSE(inForm.intersects(cancel));
            }
            if (const auto* label = qobject_cast<QLabel*>(child)) {
                // heightForWidth gives the height the text needs when wrapped at the label's
                // present width, so a text cut off at the bottom fails.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            }
            if (const auto* button = qobject_cast<QPushButton*>(child)) {
                // This is the bare width of the text without the button's border, so it is the
                // least a button may have.
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
                EXPECT_GE(button->height(), button->fontMetrics().height());
            }
        }
    }
    QApplication::setFont(normalFont);
}

} // namespace
