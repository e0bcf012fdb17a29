/*
 * Runs the real main window against scripted message boxes and checks that the output format
 * panel, the catalogue of formats and the stored settings agree. A choice in the panel changes the
 * catalogue's current format, profile and option values, and the setup for the next job is read
 * from there. Closing the window saves the choices, and a second window opened on the same folder
 * shows what was kept. Other tests change the catalogue from outside the panel, through the
 * wizard, the options dialog and a broken file, and two convert a small clip to the end.
 */
#include "shell/OutputFormatPanel.h"
#include "shell/CmdParser.h"
#include "shell/ConverterFrame.h"
#include "shell/MainForm.h"
#include "shell/OptionsForm.h"
#include "shell/OptionsFrame.h"

#include "formatdialogs/FilterDialogForm.h"
#include "formatdialogs/NewFormatWizard.h"

#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "ScriptedDialogs.h"
#include "TestMedia.h"
#include "WizardDriver.h"

#include "catalogue/CustomFormatsEditor.h"
#include "catalogue/ProductInfo.h"
#include "catalogue/VideoSettings.h"
#include "joblist/JobListModel.h"
#include "joblist/OptionTreeModel.h"
#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "support/FileUtils.h"
#include "support/XmlLanguage.h"
#include "widgets/DropDownField.h"
#include "widgets/FormatListView.h"
#include "widgets/PictureEditor.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives a test its own home, data and settings folders, so windows opened one after the other in
// it share their stored state while tests do not. A test calls Open before it uses the accessors.
class OutputFormatPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        // The clip is made once for the suite; tests use it as input and write their results
        // elsewhere.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("tiny.avi"), 0.4));
    }
    // Resetting here removes the folder when the suite ends; the static pointer would otherwise
    // keep it until the program exits.
    static void TearDownTestSuite() { media_.reset(); }

    void SetUp() override {
        // Comes first, because the output folder written below goes to the registry this path
        // selects.
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        InitProductInfo();
        QDir().mkpath(out());
        WriteOutputFolderSetting(out());
    }
    void TearDown() override {
        // A test that closed its window leaves form_ null, and there is nothing to stop. Otherwise
        // the order counts: ask the workers to end, wait until none runs, and then destroy the
        // window they report to.
        if (form_) {
            Frame().TerminateAllQuiet();
            WaitUntil([this] { return !Frame().AnyWorkerRunning(); });
            form_.reset();
        }
        // Takes back the language folder and file that a test may have switched to, as both belong
        // to the process and would reach the next test.
        XMLLanguage().SetFolder({});
        XMLLanguage().LoadLanguage("English");
        Registry().SetFilePath(home_.filePath("unused.reg"));
    }

    void Open(const QList<TRemoteCommand>& commands = {}) {
        form_ = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
        // The commands must be in place before the window is shown, because the start that handles
        // them follows from showing.
        form_->SetStartCommands(commands);
        form_->show();
        // Waiting for either outcome lets a failed start end the wait at once instead of running
        // into the time limit. The message then lists the texts of the dialogs that appeared.
        ASSERT_TRUE(WaitUntil([this] { return form_->Activated() || form_->StartFailed(); }) &&
                    form_->Activated())
            << dialogs_.Texts().join(QLatin1Char('\n')).toStdString();
    }
    // Closes the window as the user does, which saves the settings.
    void Close() {
        form_->close();
        // From here until the next Open the accessors below have no window to go through, and
        // references or pointers taken from the old window's catalogue are no longer valid.
        form_.reset();
    }

    TConverterFrame& Frame() { return form_->Frame(); }
    TOutputFormatPanel& Panel() { return Frame().Panel(); }
    TVideoSettings& Catalogue() { return *Frame().Core()->Settings; }
    TVideoFormat* Current() { return Catalogue().CurrentFormat; }
    QString out() const { return home_.filePath("out"); }

    // The first listed format with two profiles and, in its selected profile, a drop-down option
    // with two items or more; selects it.
    int SelectFormatWithChoices() {
        // Bringing a row into view also makes it the current format, so the search works by
        // selecting one format after another and leaves the match selected. If none fits, the test
        // is marked as failed and the last format stays current.
        for (int row = 0; row < Panel().ListedFormats(); ++row) {
            Panel().FormatList().ScrollFormatIntoView(row);
            // The null check has to come first. Two profiles are asked for so that callers can
            // switch to another one and back.
            if (Current() != nullptr && Current()->Count() >= 2 && DropDownRow() >= 0) {
                return row;
            }
        }
        ADD_FAILURE() << "no format with choices";
        return -1;
    }
    // The first option row of the tree whose option is a drop-down with two items or more.
    int DropDownRow() {
        const std::vector<TOptionRow>& rows = Panel().Options().Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The rows hold pointers into the catalogue, so the option and its parameter are the
            // live ones and not copies.
            const TParam* param = rows[i].Option->Param;
            if (param->ParamType == TParamType::ptDropdown && param->Count() >= 2) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Turns a position in the flat list of options into a cell of the tree, where options hang
    // below categories. With categories of 3 and 4 options, option 4 is not below 3, so 3 is
    // counted off and row 1 of the second category results. Column 1 holds the value. A position
    // past the end gives an invalid index.
    QModelIndex ValueCell(int optionRow) {
        const TOptionTreeModel& model = Panel().Options();
        int seen = 0;
        for (int category = 0; category < model.rowCount(); ++category) {
            const QModelIndex parent = model.index(category, 0);
            const int count = model.rowCount(parent);
            if (optionRow < seen + count) {
                return model.index(optionRow - seen, 1, parent);
            }
            seen += count;
        }
        return {};
    }
    // Chooses another item for the option row, as its drop-down editor does; the item chosen.
    const TParamItem* ChooseOther(int optionRow) {
        TParamWithValue& option = *Panel().Options().Rows()[std::size_t(optionRow)].Option;
        // The first item is replaced by the second and any other by the first, so the value is
        // sure to change. This needs a parameter with at least two items, which DropDownRow looks
        // for.
        const int now = option.Param->IndexOf(option.Value);
        const int other = now == 0 ? 1 : 0;
        // The edit role takes the item's index, not its text.
        EXPECT_TRUE(Panel().Options().setData(ValueCell(optionRow), other, Qt::EditRole));
        return option.Param->At(other);
    }

    static std::unique_ptr<QTemporaryDir> media_;
    // Stands above the environment entries, which take their paths from it when they are
    // initialised.
    QTemporaryDir home_;
    const ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    // Handed to the window on creation, so it is declared before form_ and outlives it on
    // destruction.
    TScriptedDialogs dialogs_;
    std::unique_ptr<TQuorellMainForm> form_;
};

std::unique_ptr<QTemporaryDir> OutputFormatPanelTest::media_;

// Follows the selection from the first start through two changes, comparing the panel with the
// catalogue instead of with fixed names, so that other formats in the catalogue do not break it.
TEST_F(OutputFormatPanelTest, FormatProfilesTreeAndSummaryFollowTheSelection) {
    Open();
    ASSERT_GT(Panel().ListedFormats(), 3);
    // Nothing stored: the first listed format is in use, with its selected profile.
    EXPECT_EQ(Panel().CurrentRow(), 0);
    EXPECT_EQ(Panel().SelectedCaption(), Current()->Name);
    EXPECT_EQ(Panel().Profiles().count(), Current()->Count());
    EXPECT_EQ(Panel().Profiles().currentText(), Current()->SelectedProfile->Name);
    // The rows on view are compared with a list built directly from the selected profile, which
    // catches a tree left over from another profile.
    EXPECT_EQ(Panel().Options().Rows().size(),
              BuildOptionRows(Catalogue(), *Current()->SelectedProfile).size());
    EXPECT_FALSE(Panel().AdvancedSettings().Text().isEmpty());
    // Copying the streams that fit is on unless turned off, and the summary says so.
    EXPECT_EQ(Panel().AdvancedSettings().Text(),
              Panel().Options().Summary(XMLLanguage()) + "; copy when possible");

    Panel().FormatList().ScrollFormatIntoView(3);
    EXPECT_EQ(Panel().SelectedCaption(), Current()->Name);
    EXPECT_EQ(Panel().CurrentRow(), 3);
    EXPECT_EQ(Panel().Profiles().currentText(), Current()->SelectedProfile->Name);

    // The item already current rebuilds nothing.
    QSignalSpy rebuilt(&Panel().Options(), &QAbstractItemModel::modelReset);
    // Selecting the current row again must not reset the model, since a reset would throw away the
    // state of the tree's view. The spy starts after the earlier changes and therefore counts from
    // zero.
    Panel().SelectFormat(3);
    EXPECT_EQ(rebuilt.count(), 0);
    // This writes the setting past the panel, so the test selects another format before it reads
    // the summary again.
    WriteCopyStreamsSetting(false);
    Panel().SelectFormat(1);
    EXPECT_EQ(Panel().AdvancedSettings().Text(), Panel().Options().Summary(XMLLanguage()));
    EXPECT_EQ(rebuilt.count(), 1);
}

// Follows one changed value into the setup of the next job, then to another profile and back.
// Items are compared by address, so an equal name on a different item does not count as the same
// choice.
TEST_F(OutputFormatPanelTest, AValueReachesTheNextJobAndEachProfileKeepsItsOwn) {
    Open();
    SelectFormatWithChoices();
    const int row = DropDownRow();
    const TParamItem* chosen = ChooseOther(row);
    EXPECT_TRUE(Panel().AdvancedSettings().Text().contains(
        Panel().Options().Rows()[std::size_t(row)].ShownValue));

    const std::optional<TConversionSetup> setup = Panel().ConversionSetup();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->OutputFolder, out());
    // The setup's extension has a leading dot whether or not the catalogue has one: both "mp4" and
    // ".mp4" would come out as ".mp4".
    EXPECT_EQ(setup->Extension, Current()->SelectedProfile->BaseFormat->Extension.startsWith('.')
                                    ? Current()->SelectedProfile->BaseFormat->Extension
                                    : '.' + Current()->SelectedProfile->BaseFormat->Extension);
    bool found = false;
    // The setup carries plain pairs of display name and value, so the chosen item is looked for by
    // both.
    for (const TStringWithValue& pair : setup->Options) {
        found = found || (pair.Name == chosen->DisplayName && pair.Value == chosen->Value);
    }
    EXPECT_TRUE(found) << chosen->DisplayName.toStdString();

    // Another profile shows its own values; back again, the choice is still there.
    TVideoProfile* first = Current()->SelectedProfile;
    // Picks a neighbour that is sure to differ: profile 1 when the first is selected, otherwise
    // profile 0.
    const int other = Current()->IndexOf(first) == 0 ? 1 : 0;
    Panel().Profiles().setCurrentIndex(other);
    EXPECT_EQ(Current()->SelectedProfile, Current()->At(other));
    for (const TOptionRow& option : Panel().Options().Rows()) {
        EXPECT_NE(option.Option->Value, chosen);
    }
    // The way back goes through the same list as a user's choice, so the tree is filled again from
    // the profile's own values.
    Panel().Profiles().setCurrentIndex(Current()->IndexOf(first));
    EXPECT_EQ(Panel().Options().Rows()[std::size_t(row)].Option->Value, chosen);
    EXPECT_EQ(Panel().Options().Rows()[std::size_t(row)].ShownValue, chosen->DisplayName);
}

// Reset and removal both ask first. The test answers No once to show that nothing is lost, then
// compares the registry before and after to see how far the deletion reaches.
TEST_F(OutputFormatPanelTest, ResetForgetsOnlyTheProfileOnViewAndRemoveSelectsTheFirst) {
    Open();
    const int formatRow = SelectFormatWithChoices();
    TVideoFormat* format = Current();
    TVideoProfile* viewed = format->SelectedProfile;
    TVideoProfile* other = format->At(format->IndexOf(viewed) == 0 ? 1 : 0);
    const int row = DropDownRow();
    const TParam* param = Panel().Options().Rows()[std::size_t(row)].Option->Param;
    ChooseOther(row);
    // The choice has to be in the registry before the reset, or there would be nothing whose
    // removal could be observed.
    Frame().SaveSettings();
    // Builds the key from brand, format, profile and category, so the same parameter can be looked
    // up for either profile.
    const auto stored = [&](const TVideoProfile* profile) {
        return RegValueExists(
            CategoryRegKey(format->Brand, format->Name, profile->Name, param->Category->Name),
            param->Name);
    };
    ASSERT_TRUE(stored(viewed));
    // Whether the other profile has a stored value is not fixed, so its state is noted here and
    // must be the same after the reset.
    const bool otherStored = stored(other);

    // The answer is set before the action runs, because trigger does not return until the question
    // has been dealt with.
    dialogs_.Answer(QMessageBox::No);
    Frame().Actions().ResetFormatToDefault->trigger();
    EXPECT_TRUE(stored(viewed));
    dialogs_.Answer(QMessageBox::Yes);
    Frame().Actions().ResetFormatToDefault->trigger();
    EXPECT_FALSE(stored(viewed));
    EXPECT_EQ(stored(other), otherStored);
    // The format's own key lies outside the profile's, so its "Selected" entry must survive the
    // reset.
    EXPECT_TRUE(RegValueExists(FormatRegKey(format->Brand, format->Name), "Selected"));
    // Fetched anew, since a reset may rebuild the rows and leave an earlier reference dangling.
    const TOptionRow& reset = Panel().Options().Rows()[std::size_t(row)];
    EXPECT_EQ(reset.Option->Value, reset.Option->DefaultValue);

    const int listed = Panel().ListedFormats();
    dialogs_.Answer(QMessageBox::Yes);
    Frame().Actions().RemoveFormat->trigger();
    // Removing a format hides it and does not delete it: the object stays in the catalogue, which
    // is why this pointer may still be read.
    EXPECT_FALSE(format->Selected);
    EXPECT_EQ(Panel().ListedFormats(), listed - 1);
    EXPECT_EQ(Panel().CurrentRow(), 0);
    EXPECT_NE(Current(), format);
    EXPECT_EQ(Panel().SelectedCaption(), Current()->Name);
    EXPECT_EQ(Panel().Profiles().count(), Current()->Count());
    EXPECT_NE(formatRow, -1);
}

// One window makes the choices, a second one has to show them. Names and positions are kept in
// between, as pointers would die with the first window.
TEST_F(OutputFormatPanelTest, ChoicesSurviveTwoWindowLifetimes) {
    Open();
    // A relative folder is taken from the home folder, which the fixture has set to home_.
    Panel().OutputFolderField().setText("converted/here");
    // Setting the text from code does not finish an edit, so the signal a user would cause by
    // leaving the field is sent by hand.
    emit Panel().OutputFolderField().editingFinished();
    EXPECT_EQ(Panel().OutputFolderField().text(), home_.filePath("converted/here"));
    SelectFormatWithChoices();
    const QString format = Current()->Name;
    // The last profile, which differs from the first in a format with at least two, so a window
    // that falls back to the first one is noticed.
    const int profile = Current()->Count() - 1;
    Panel().Profiles().setCurrentIndex(profile);
    const int row = DropDownRow();
    ASSERT_GE(row, 0);
    const QString item = ChooseOther(row)->Name;
    const QString summary = Panel().AdvancedSettings().Text();
    Close();

    Open();
    EXPECT_EQ(Panel().OutputFolder(), home_.filePath("converted/here"));
    EXPECT_EQ(Panel().SelectedCaption(), format);
    EXPECT_EQ(Current()->Name, format);
    EXPECT_EQ(Panel().Profiles().currentIndex(), profile);
    EXPECT_EQ(Panel().Options().Rows()[std::size_t(row)].Option->Value->Name, item);
    EXPECT_EQ(Panel().AdvancedSettings().Text(), summary);
}

// The elements are left open, so the file cannot be parsed. The window must name the file in a
// warning, go on with the formats it ships with, and leave the user's file alone.
TEST_F(OutputFormatPanelTest, ABrokenCustomFormatsFileIsNamedAndKept) {
    const QString path = home_.filePath("data/Quorell/CustomFormats.xml");
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray broken = "<CustomFormats>\n<Formats>\n<Format name=\"Mine\">\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    Open();
    // The warning may come after the window counts as started, so Open returning is not enough to
    // expect it.
    ASSERT_TRUE(WaitUntil([this] { return !dialogs_.Boxes().isEmpty(); }));
    EXPECT_EQ(dialogs_.Boxes()[0].Type, QMessageBox::Warning);
    EXPECT_TRUE(dialogs_.Boxes()[0].Text.contains(path) &&
                dialogs_.Boxes()[0].Text.contains("line"))
        << dialogs_.Boxes()[0].Text.toStdString();
    EXPECT_GT(Panel().ListedFormats(), 3);
    ASSERT_NE(Current(), nullptr);
    Close();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared after Close, because saving on close is where an empty list of custom formats could
    // replace the file.
    EXPECT_EQ(file.readAll(), broken);
}

// The two commands are taken in order: the file has to be in the job list before the start has
// something to convert.
TEST_F(OutputFormatPanelTest, AFirstStartWithAFileAndStartConvertsItWithThePanelsOptions) {
    const QString clip = media_->filePath("tiny.avi");
    Open({{DW_QUORELL_ADD_VIDEO, clip}, {DW_QUORELL_START_CONVERT, " "}});
    ASSERT_EQ(Frame().Jobs().Count(), 1);
    // The run fixed the options: the panel is disabled while it goes on.
    EXPECT_FALSE(Panel().isEnabled());
    ASSERT_TRUE(WaitUntil([this] { return !Frame().AnyWorkerRunning(); }, 60000));
    EXPECT_EQ(Frame().Jobs().StatusAt(0), TJobState::Done)
        << Frame().Jobs().RecordAt(0)->Error.toStdString();
    // The output path lies in the folder the fixture stored, so the panel's setting has reached
    // the job.
    EXPECT_TRUE(QFileInfo(Frame().Jobs().RecordAt(0)->OutputFile).path() == out());
    EXPECT_TRUE(Panel().isEnabled());
}

// The open drop-down would let options be edited after the run has taken them, so it has to close
// when the panel is disabled. The test does not wait for the conversion; TearDown stops it.
TEST_F(OutputFormatPanelTest, StartingARunClosesTheOptionsDropDown) {
    Open();
    Panel().AdvancedSettings().OpenPopup();
    ASSERT_TRUE(Panel().AdvancedSettings().IsPopupOpen());
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = media_->filePath("tiny.avi");
    // The list takes over the record, so the local pointer is empty afterwards.
    Frame().Jobs().AddRecordToList(std::move(record));
    ASSERT_TRUE(Frame().Scheduler().ConvertAll());
    EXPECT_FALSE(Panel().AdvancedSettings().IsPopupOpen());
    EXPECT_FALSE(Panel().isEnabled());
}

// Uses a copy of the English file with two texts replaced, so a changed label can come from
// nowhere but the new language.
TEST_F(OutputFormatPanelTest, ALanguageChosenInTheOptionsRetranslatesTheWindowAndTheJobs) {
    QTemporaryDir languages;
    QFile english(LangFolder() + "English.xml");
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    QByteArray text = english.readAll();
    // The angle brackets belong to the search text, so an entry matches only when this is its
    // whole content; "Ready" inside a longer sentence is left alone.
    text.replace(">Ready<", ">Bereit<").replace(">Output folder:<", ">Zielordner:<");
    {
        QFile test(languages.filePath("Test.xml"));
        ASSERT_TRUE(test.open(QIODevice::WriteOnly));
        test.write(text);
    }
    Open();
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = media_->filePath("tiny.avi");
    // The record carries the English status text. After the switch the list has to show the new
    // wording for the same state, not this stored string.
    record->Status = Frame().Jobs().StatusText(TJobState::Ready);
    Frame().Jobs().AddRecordToList(std::move(record));
    const QString before = Panel().SelectedCaption();

    // The options dialog switches the language while it is open.
    XMLLanguage().SetFolder(languages.path());
    // Stands in for running the dialog. It returns 0, which is QDialog::Rejected, so the window
    // must take up the new language whatever the dialog's result.
    Frame().SetDialogRunner([](QDialog& /*dialog*/) {
        EXPECT_TRUE(XMLLanguage().LoadLanguage("Test"));
        return 0;
    });
    Frame().Actions().Options->trigger();
    EXPECT_EQ(Frame().Jobs().StatusTextAt(0), "Bereit");
    EXPECT_EQ(Frame().Jobs().index(0, TreeListColStatus).data().toString(), "Bereit");
    bool relabelled = false;
    for (const QLabel* label : Panel().findChildren<QLabel*>()) {
        relabelled = relabelled || label->text() == "Zielordner:";
    }
    EXPECT_TRUE(relabelled);
    // Format names come from the catalogue and not from the language file, so retranslating must
    // keep the caption.
    EXPECT_EQ(Panel().SelectedCaption(), before);
}

// The empty list is reached as a user would reach it: the formats are hidden, the window saves on
// closing, and the next one reads that back.
TEST_F(OutputFormatPanelTest, WithEveryFormatHiddenNothingIsListedAndNothingBreaks) {
    Open();
    for (TVideoFormat& format : Catalogue().Formats) {
        format.Selected = false;
    }
    Close();
    Open();
    EXPECT_EQ(Panel().ListedFormats(), 0);
    EXPECT_EQ(Panel().CurrentRow(), -1);
    EXPECT_TRUE(Panel().SelectedCaption().isEmpty());
    // The catalogue's first format is in use, as nothing is listed.
    EXPECT_EQ(Current(), Catalogue().Formats.At(0));
    Frame().UpdateActions();
    EXPECT_FALSE(Frame().Actions().RemoveFormat->isEnabled());
    // These calls find no listed format to act on. They must do nothing, and in particular ask no
    // question, which the empty list of boxes below confirms.
    Frame().Actions().ResetFormatToDefault->trigger();
    Panel().SelectFormat(0);
    Panel().SelectFormatAgain("MP4");
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    // Conversion does not depend on the list: the format in use still gives a valid setup.
    EXPECT_TRUE(Panel().ConversionSetup().has_value());
}

// The custom format "Clip" with the profiles given, each keeping every item of its options.
void MakeClip(TVideoSettings& catalogue, const QStringList& profiles) {
    TCustomFormatsEditor editor(catalogue);
    for (const QString& name : profiles) {
        TCustomProfile request;
        request.FormatName = "Clip";
        request.ProfileName = name;
        // The first container is enough here, as the tests look at names and structure and not at
        // the result of a conversion.
        request.Container = catalogue.OutputFormats.At(0);
        for (const TParam& param : *request.Container) {
            // One flag per item, all set, with the first item as the default. Taking param[0]
            // requires that a parameter has at least one item.
            request.Options.push_back(
                {&param, std::vector<bool>(std::size_t(param.Count()), true), param[0].Name});
        }
        ASSERT_NE(editor.CreateProfile(request), nullptr);
    }
}

// The wizard can delete the very format or profile the panel shows. The test does so from three
// places, and after each the panel must have moved to something that still exists, with no row
// pointing into what was deleted.
TEST_F(OutputFormatPanelTest, WhatTheWizardDeletesLeavesAConsistentPanelWhereverItOpened) {
    Open();
    MakeClip(Catalogue(), {"A", "B"});
    // The editor changes the catalogue alone, so the list has to be filled again before the new
    // format can be selected.
    Panel().LoadListViewItems();
    const int clip = [this] {
        for (int row = 0; row < Panel().ListedFormats(); ++row) {
            Panel().FormatList().ScrollFormatIntoView(row);
            if (Current()->Name == "Clip") {
                return row;
            }
        }
        return -1;
    }();
    ASSERT_GE(clip, 0);
    // Selects B because it is the profile deleted first; deleting one that is not on view would
    // show less.
    Panel().Profiles().setCurrentIndex(1);
    ASSERT_EQ(Current()->SelectedProfile->Name, "B");

    // The wizard's work, done as it does it; each place that opens it is driven as a user would.
    std::function<void()> wizardWork;
    // Runs in place of a dialog's own loop. The filter and options dialogs open the wizard through
    // a button, so clicking it enters this function a second time with the wizard. The work is
    // captured by reference, which lets each step below assign another deletion.
    Frame().SetDialogRunner([&](QDialog& dialog) {
        if (qobject_cast<TNewFormatWizard*>(&dialog) != nullptr) {
            wizardWork();
            return int(QDialog::Accepted);
        }
        if (auto* filter = qobject_cast<TFilterDialogForm*>(&dialog)) {
            filter->ConfigureButton().click();
        } else if (auto* options = qobject_cast<TOptionsForm*>(&dialog)) {
            options->Frame().ManageCustomFormatsButton()->click();
        }
        return int(QDialog::Rejected);
    });
    const auto expectConsistent = [this](const QString& format, const QString& profile) {
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->Name, format);
        EXPECT_EQ(Panel().SelectedCaption(), format);
        EXPECT_EQ(Current()->SelectedProfile->Name, profile);
        EXPECT_EQ(Panel().Profiles().count(), Current()->Count());
        EXPECT_EQ(Panel().Profiles().currentText(), profile);
        // Checks by address that the shown options belong to the selected profile. A tree that was
        // not rebuilt would still hold those of the deleted one.
        for (const TOptionRow& row : Panel().Options().Rows()) {
            EXPECT_TRUE(Current()->SelectedProfile->IndexOf(row.Option) >= 0);
        }
        EXPECT_TRUE(Panel().ConversionSetup().has_value());
    };

    TVideoFormat* format = Current();
    // B is on view when it goes, so the panel has to fall back to A, the profile that is left.
    wizardWork = [&] { TCustomFormatsEditor(Catalogue()).DeleteProfile(format, "B"); };
    Frame().Actions().AddNewProfile->trigger();
    expectConsistent("Clip", "A");

    // Read before the deletion, since the panel is expected to fall back to the first row once the
    // format is gone.
    const QString first = Panel().FormatList().model()->index(0, 0).data().toString();
    wizardWork = [&] { TCustomFormatsEditor(Catalogue()).DeleteFormat(format); };
    Frame().Actions().ConfigureFormats->trigger();
    // Which profile the first format has selected is not fixed, so it is taken from the catalogue,
    // and the check is that the panel agrees with it.
    expectConsistent(first, Current()->SelectedProfile->Name);

    MakeClip(Catalogue(), {"C"});
    Panel().LoadListViewItems();
    Panel().SelectFormatAgain("Clip");
    // The earlier pointer refers to a deleted format, so it is replaced before the next deletion
    // uses it.
    format = Current();
    ASSERT_EQ(format->Name, "Clip");
    // C is the format's sole profile. Deleting it takes the format with it, as the last
    // expectation shows.
    wizardWork = [&] { TCustomFormatsEditor(Catalogue()).DeleteProfile(format, "C"); };
    Frame().Actions().Options->trigger();
    expectConsistent(first, Current()->SelectedProfile->Name);
    EXPECT_EQ(Catalogue().Formats.FindByName("Clip"), nullptr);
}

// Goes the whole way from the wizard's pages to a converted file. The second half runs the command
// line program, so what it knows about the format can come only from disk.
TEST_F(OutputFormatPanelTest, AFormatMadeInTheWizardIsReadByAFreshStartAndConverts) {
    using namespace wizarddriver;
    Open();
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(home_.filePath("red.png")));
    // The format with its picture from the format menu, then a second profile for it.
    Frame().SetDialogRunner([&](QDialog& dialog) {
        auto* wizard = qobject_cast<TNewFormatWizard*>(&dialog);
        if (wizard == nullptr) {
            return int(QDialog::Rejected);
        }
        wizard->show();
        Next(*wizard);
        // One function serves both actions. The page after the first tells them apart: a new
        // format asks for its general data, a new profile asks which format it belongs to.
        if (PageName(*wizard) == "tsGeneralData") {
            EXPECT_TRUE(
                Child<TPictureEditor>(*wizard, "imgFormat")->LoadFile(home_.filePath("red.png")));
            Child<QLineEdit>(*wizard, "edFormatName")->setText("Clip");
            Next(*wizard);
            FillProfile(*wizard, "Small", {});
        } else {
            ChooseFormat(*wizard, "Clip");
            Next(*wizard);
            FillProfile(*wizard, "Big", {});
        }
        EXPECT_TRUE(Finish(*wizard)) << dialogs_.Texts().join('\n').toStdString();
        return wizard->result();
    });
    // The order is needed, as the second action chooses "Clip" from the formats the first one has
    // created.
    Frame().Actions().AddNewFormat->trigger();
    Frame().Actions().AddNewProfile->trigger();
    ASSERT_NE(Catalogue().Formats.FindByName("Clip"), nullptr);
    EXPECT_EQ(Catalogue().Formats.FindByName("Clip")->Count(), 2);
    Close();

    // Another process reads the custom formats file the wizard wrote, and converts with it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_.path());
    // Matches the folder in which the fixture keeps the registry file, so the program reads the
    // settings this window saved.
    env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    env.insert("XDG_DATA_HOME", home_.filePath("data"));
    const auto run = [&env](const QStringList& args) {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(QUORELL_APP_DIR "/quorell-cli"), args);
        // The limit is in milliseconds, two minutes, which leaves time for a real conversion.
        EXPECT_TRUE(cli.waitForFinished(120000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(cli.readAllStandardOutput());
    };
    const QString listing = run({"--list"});
    const qsizetype clip = listing.indexOf(QRegularExpression("\n  Clip  \\[Small\\]\n"));
    ASSERT_GE(clip, 0) << listing.toStdString();
    // Searched from the heading of "Clip" onwards, so profiles listed before it do not count. The
    // multiline option lets the pattern begin at a line inside the text.
    EXPECT_TRUE(listing.mid(clip).contains(
        QRegularExpression("^      Small\n      Big\n", QRegularExpression::MultilineOption)))
        << listing.mid(clip, 200).toStdString();
    // An empty folder of its own makes it possible to expect exactly one file afterwards.
    QDir().mkpath(home_.filePath("fresh"));
    run({"--format", "Clip", "--profile", "Big", "--output", home_.filePath("fresh"),
         media_->filePath("tiny.avi")});
    const QStringList made = QDir(home_.filePath("fresh")).entryList(QDir::Files);
    ASSERT_EQ(made.size(), 1);
    EXPECT_GT(QFileInfo(QDir(home_.filePath("fresh")).filePath(made.first())).size(), 0);
}

} // namespace

// The size limit is followed from the field to the setup for the jobs and through a restart, with
// a size from the list, a typed one and a text that is no size.
TEST_F(OutputFormatPanelTest, FitIntoTakesSizesReachesTheJobsAndSurvivesARestart) {
    Open();
    QComboBox& fit = Panel().FitInto();
    EXPECT_EQ(fit.currentText(), "none");
    EXPECT_EQ(Panel().TargetBytes(), 0);
    // MB counts in powers of ten, so "25 MB" is 25,000,000 bytes; the summary words it with one
    // decimal.
    fit.setCurrentIndex(fit.findText("25 MB"));
    EXPECT_EQ(Panel().TargetBytes(), 25'000'000);
    EXPECT_TRUE(Panel().AdvancedSettings().Text().endsWith("; fit into 25.0 MB"))
        << Panel().AdvancedSettings().Text().toStdString();
    ASSERT_TRUE(Panel().ConversionSetup());
    EXPECT_EQ(Panel().ConversionSetup()->Choices.TargetBytes, 25'000'000);

    // Typed: a text that is no size is shown as wrong and leaves the size taken before.
    fit.setCurrentText("lots");
    EXPECT_TRUE(fit.property("wrong").toBool());
    EXPECT_EQ(Panel().TargetBytes(), 25'000'000);
    // GiB counts in powers of two: 1.5 times 1,073,741,824 gives 1,610,612,736. A valid text also
    // clears the mark left by the wrong one.
    fit.setCurrentText("1.5 GiB");
    EXPECT_FALSE(fit.property("wrong").toBool());
    EXPECT_EQ(Panel().TargetBytes(), 1'610'612'736);
    Close();

    Open();
    // The text comes back as it was typed, not as a size worded anew from the bytes.
    EXPECT_EQ(Panel().FitInto().currentText(), "1.5 GiB");
    EXPECT_EQ(Panel().TargetBytes(), 1'610'612'736);
    // Entry 0 is "none": the limit goes back to 0 bytes, and the summary loses its part about
    // fitting.
    Panel().FitInto().setCurrentIndex(0);
    EXPECT_EQ(Panel().TargetBytes(), 0);
    EXPECT_FALSE(Panel().AdvancedSettings().Text().contains("fit into"));
    ASSERT_TRUE(Panel().ConversionSetup());
    EXPECT_EQ(Panel().ConversionSetup()->Choices.TargetBytes, 0);
}
