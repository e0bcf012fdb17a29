/*
 * Runs the real main window with its converter frame, encodes included, and checks commands, job
 * states and messages from outside. A test puts rows into the TJobListModel, selects them in the
 * view and triggers a QAction, or hands the window a TRemoteCommand; workers then change the job
 * states while the test turns the event loop. Scripted dialogs record message boxes and answer
 * questions, a replaced opener collects URLs, and a replaced dialog runner takes the place of
 * modal windows. Settings must be in place before the window is built, and workers must have ended
 * before it is destroyed.
 */
#include "shell/ConverterFrame.h"
#include "shell/AppCommunicate.h"
#include "shell/CmdParser.h"
#include "shell/MainForm.h"
#include "shell/OutputFormatPanel.h"
#include "shell/ShowErrorForm.h"
#include "shell/UserGuide.h"

#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "ScriptedDialogs.h"
#include "TestMedia.h"

#include "catalogue/ProductInfo.h"
#include "joblist/BatchFiles.h"
#include "joblist/JobListModel.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "widgets/AboutForm.h"
#include "widgets/JobListView.h"
#include "widgets/JobLogWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Commands whose rule is "always".
const QStringList kAlwaysEnabled{
    "actAdd", "actHelp", "actAbout", "actExit", "actLoadFromBatch", "actSelectAll",
    "actClearSelection", "actCustomizeColumns", "actOpenOutputFolder", "actShowError",
    "actResetFormatToDefault", "actConfigureFormats", "actAddNewFormat", "actAddNewProfile",
    "actPauseAll", "actResumeAll", "actTerminateAllQuiet", "actSetLowPri", "actSetBelowNormalPri",
    "actSetNormalPri", "actSetAboveNormalPri", "actSetHighPri", "actWhenDone", "actWhenDoneNothing",
    "actWhenDoneQuit", "actWhenDoneSuspend",
    // More than one format is listed by the shipped catalogue.
    "actRemoveFormat"};

// Gives each test a window, settings and an output folder of its own, while the two clips are
// shared by the suite. Helpers without a result use ASSERT, which only returns from the helper, so
// a test goes on after such a failure.
class ConverterFrameTest : public ::testing::Test {
protected:
    // The clips are encoded once, as that takes time, and the tests only read or copy them.
    // tiny.avi lasts 0.4 s and is for jobs that should finish, slow.avi lasts 20 s and is for jobs
    // that should still be running when the test looks.
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("tiny.avi"), 0.4));
        // Held to real time by the encoder, so a job keeps running while the test acts.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("slow.avi"), 20.0));
    }
    static void TearDownTestSuite() { media_.reset(); }

    void SetUp() override {
        // The registry is shared by the whole process, so it is pointed at this test's file before
        // anything reads or writes a setting.
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        QDir().mkpath(out());
        // The product information names the settings' place.
        InitProductInfo();
        // Stored before the window exists, so that conversions with the catalogue's format write
        // into this folder without a test touching the panel.
        WriteOutputFolderSetting(out());
        form_ = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
        form_->show();
        // Start-up goes on after show() has returned, and commands set for the start are carried
        // out by the time this holds.
        ASSERT_TRUE(WaitUntil([this] { return form_->Activated(); }));
        // Keeps the tests from starting a browser or player. It belongs to this window's frame: a
        // test that builds another window has to set an opener again if it opens something.
        frame().SetOpener([this](const QUrl& url) {
            opened_.append(url);
            return true;
        });
        // A warning left over from start-up would be counted among the boxes a test expects.
        ASSERT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
    }
    // The order matters: stop the jobs without a question, wait until no worker runs, destroy the
    // window, and only then move the registry to another path. Moving it earlier would let the
    // closing window work with the wrong file.
    void TearDown() override {
        frame().TerminateAllQuiet();
        WaitUntil([this] { return !frame().AnyWorkerRunning(); });
        form_.reset();
        Registry().SetFilePath(home_.filePath("unused.reg"));
    }

    TConverterFrame& frame() { return form_->Frame(); }
    TJobListModel& jobs() { return frame().Jobs(); }
    QString out() const { return home_.filePath("out"); }
    QAction* Action(const char* name) {
        auto* action = frame().findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    // Puts a row straight into the model, past the checks and the media probing of the normal ways
    // to add a file, so the path need not exist unless the job is converted. The model owns the
    // record afterwards; the handle keeps naming the job when its row number changes.
    TJobHandle Add(const QString& path, TJobState status = TJobState::Ready) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = path;
        record->Status = jobs().StatusText(status);
        // A Done row also needs this flag, since the state alone is set here by its text.
        record->Converted = status == TJobState::Done;
        return jobs().AddRecordToList(std::move(record));
    }
    // Selects the rows and focuses the last of them (or only focuses `focus`).
    void Select(const QList<int>& rows, int focus = -1) {
        QItemSelectionModel& selection = *frame().View().selectionModel();
        // Also drops the current index, so neither selection nor focus of an earlier call is left.
        selection.clear();
        for (int row : rows) {
            selection.select(jobs().index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Select({0, 2}) focuses row 2, Select({}, 1) focuses row 1 with nothing selected, and
        // Select({}) gives -1, which becomes an invalid index and so no focus.
        const int current = focus >= 0 ? focus : (rows.isEmpty() ? -1 : rows.last());
        // NoUpdate moves the focus alone; any other flag could change the selection just made.
        selection.setCurrentIndex(current >= 0 ? jobs().index(current, 0) : QModelIndex(),
                                  QItemSelectionModel::NoUpdate);
    }
    // Every command is enabled exactly when it is "always" or named.
    void ExpectEnabled(const QString& when, const QStringList& enabled) {
        // Refreshes at once instead of waiting for the window to notice. Going through All() means
        // that a newly added command fails here until it is listed as always enabled or named by
        // the cases that allow it.
        frame().UpdateActions();
        for (QAction* action : frame().Actions().All()) {
            const bool expected = kAlwaysEnabled.contains(action->objectName()) ||
                                  enabled.contains(action->objectName());
            EXPECT_EQ(action->isEnabled(), expected)
                << when.toStdString() << ": " << action->objectName().toStdString();
        }
    }
    // Returns the names of the ticked priority levels; an empty list means that no single level
    // applies to the selection.
    QStringList CheckedPriorities() {
        QStringList checked;
        for (QAction* action : frame().Actions().PriorityActions()) {
            if (action->isChecked()) {
                checked << action->objectName();
            }
        }
        return checked;
    }
    // Replaces the panel's choice by a fixed setup. The realtime filter lets frames through no
    // faster than their time stamps, so slow.avi takes about 20 s and tiny.avi about 0.4 s,
    // however fast the machine is.
    void UseSlowSetup() {
        frame().SetSetupSource([this]() -> std::optional<TConversionSetup> {
            return TConversionSetup{
                out(), ".avi", {{"Video", "-c:v mpeg4"}, {"Pace", "-vf realtime"}}, {}};
        });
    }
    // Allows a minute for real encodes and returns false when that runs out. It waits for workers
    // only; the result message may follow later, so tests wait for that separately.
    bool WaitIdle() {
        return WaitUntil([this] { return !frame().AnyWorkerRunning(); }, 60000);
    }
    // The window becomes the running instance, in a runtime folder of the test's own.
    void Listen() {
        // Set before the instance starts, as its socket lies below this folder, and kept in a
        // member because each later start has to inherit the same value.
        runtimeEnv_ =
            std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        running_ = std::make_unique<TAppCommunicate>(QStringLiteral("Quorell"));
        ASSERT_EQ(running_->Start({}), TAppCommunicate::TStart::Primary)
            << running_->ErrorText().toStdString();
        // Commands go straight to the window, so its reply is what the sender turns into its exit
        // code.
        running_->SetHandler([this](const TRemoteCommand& command, qint64 senderPid) {
            return form_->OnRemoteCommand(command, senderPid);
        });
    }
    // A later start of the program with the switches, run to its end; its standard error.
    QString SecondStart(const QStringList& switches, int& exitCode) {
        QProcess second;
        second.start(QStringLiteral(QUORELL_TEST_BIN_DIR "/quorell_instance_probe"), switches);
        EXPECT_TRUE(second.waitForStarted());
        // The event loop has to turn here, because the window in this process must answer before
        // the child can end. Blocking on the process would leave both waiting.
        EXPECT_TRUE(WaitUntil([&second] { return second.state() == QProcess::NotRunning; }));
        exitCode = second.exitCode();
        return QString::fromLocal8Bit(second.readAllStandardError());
    }

    // Static, so the clips outlive the single fixtures; TearDownTestSuite deletes the folder.
    static std::unique_ptr<QTemporaryDir> media_;
    // Stands above the two environment members, which read its path while they are built.
    QTemporaryDir home_;
    const ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    // Declared before form_ so that it outlives the window, which is built with it and shows its
    // messages through it.
    TScriptedDialogs dialogs_;
    std::unique_ptr<TQuorellMainForm> form_;
    QList<QUrl> opened_;
    QTemporaryDir runtime_;
    std::unique_ptr<ScopedEnv> runtimeEnv_;
    // Declared last and therefore destroyed first, while its runtime folder and the environment
    // variable still exist.
    std::unique_ptr<TAppCommunicate> running_;
};

std::unique_ptr<QTemporaryDir> ConverterFrameTest::media_;

// Keeps a question open, as a user who has not answered yet, until AnswerWhen holds (then the
// scripted answer is given) or the program closes it (then No).
class TLingeringDialogs : public TScriptedDialogs {
public:
    // Holds from the start, so a question is answered at once unless a test sets another
    // condition.
    std::function<bool()> AnswerWhen = [] { return true; };

    // Only sets a mark; the loop in Show sees it on its next check and ends the question.
    void CloseQuestion() override { m_closed = true; }
    bool Closed() const { return m_closed; }

protected:
    // Messages other than questions pass straight through. A question is recorded and its scripted
    // answer taken first, then the call waits with the event loop turning, so jobs go on and can
    // finish under the open question.
    QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon type, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override {
        if (type != QMessageBox::Question) {
            return TScriptedDialogs::Show(parent, type, text, buttons, defaultButton);
        }
        const QMessageBox::StandardButton answer =
            TScriptedDialogs::Show(parent, type, text, buttons, defaultButton);
        // Cleared for each question, so that closing an earlier one does not count for this one.
        // Closed() therefore speaks of the latest question only.
        m_closed = false;
        EXPECT_TRUE(WaitUntil([this] { return m_closed || AnswerWhen(); }, 60000));
        // Closing wins over the scripted answer, even when both happened during the wait.
        return m_closed ? QMessageBox::No : answer;
    }

private:
    bool m_closed = false;
};

} // namespace

TEST_F(ConverterFrameTest, CommandsCarryTheirNamesCaptionsKeysAndHints) {
    EXPECT_EQ(Action("actAdd")->text(), "Add");
    EXPECT_EQ(Action("actAdd")->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(Action("actClear")->shortcut(), QKeySequence("Ctrl+Alt+C"));
    EXPECT_EQ(Action("actCustomizeColumns")->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(Action("actSetPriority")->text(), "Set process priority");
    // Commands without a caption key keep their own caption.
    EXPECT_EQ(Action("actLoadFromBatch")->text(), "&Load from batch");
    EXPECT_EQ(Action("actConvertAll")->toolTip(), "Convert all videos");
    EXPECT_EQ(Action("actAbout")->toolTip(), "About Quorell");
    EXPECT_EQ(Action("actExit")->toolTip(), "Exit Quorell");

    // The menus in their order; separators are empty names.
    QStringList names;
    // A separator is an action without an object name, which is why the expected list has empty
    // strings at those places.
    for (QAction* action : frame().JobListMenu()->actions()) {
        names << action->objectName();
    }
    EXPECT_EQ(names,
              QStringList({"actAdd", "actRemove", "", "actReset", "actPause", "actResume",
                           "actTerminate", "actSetPriority", "", "actSelectAll",
                           "actClearSelection", "", "actCustomizeColumns", "", "actPlayVideo",
                           "actOpenOutputFolder", "actShowLog", "", "actWhenDone"}));
    ASSERT_NE(Action("actSetPriority")->menu(), nullptr);
    // One entry per level: low, below normal, normal, above normal and high.
    EXPECT_EQ(Action("actSetPriority")->menu()->actions().size(), 5);
}

TEST_F(ConverterFrameTest, EnableRulesWithoutAWorker) {
    ExpectEnabled("empty list", {"actOptions"});

    // None of these files exists; the rules look at the rows' states only. From row 0 to row 3 the
    // states are Ready, Done, Queued and Failed.
    Add(media_->filePath("a.avi"), TJobState::Ready);
    Add(media_->filePath("b.avi"), TJobState::Done);
    Add(media_->filePath("c.avi"), TJobState::Queued);
    Add(media_->filePath("d.avi"), TJobState::Failed);
    // Any row allows saving and clearing, but actConvertAll needs at least one job that is not
    // Done.
    const QStringList withRows{"actOptions", "actConvertAll", "actSaveToBatch", "actClear"};
    struct Case {
        const char* When;
        QList<int> Selected;
        int Focus;
        QStringList Enabled;
    };
    // Removing and resetting need a selected row, while moving and playing follow the focused one,
    // as the last case shows with its empty selection. Row 0 cannot move up and row 3 cannot move
    // down. actPlayVideo appears only where the focus is on the Done row.
    const Case cases[] = {
        {"nothing selected", {}, -1, withRows},
        {"first row (Ready)",
         {0},
         -1,
         withRows + QStringList{"actRemove", "actReset", "actMoveDown"}},
        {"OK row",
         {1},
         -1,
         withRows +
             QStringList{"actRemove", "actReset", "actMoveUp", "actMoveDown", "actPlayVideo"}},
        {"Queued row",
         {2},
         -1,
         withRows + QStringList{"actRemove", "actReset", "actMoveUp", "actMoveDown"}},
        {"last row (Error)", {3}, -1, withRows + QStringList{"actRemove", "actReset", "actMoveUp"}},
        {"focus only on the OK row",
         {},
         1,
         withRows + QStringList{"actMoveUp", "actMoveDown", "actPlayVideo"}},
    };
    for (const Case& c : cases) {
        Select(c.Selected, c.Focus);
        ExpectEnabled(c.When, c.Enabled);
        EXPECT_TRUE(CheckedPriorities().isEmpty()) << c.When;
    }

    // Every job converted: nothing left to convert.
    jobs().RemoveSelected({0, 2, 3}, [](const QString&) { return true; });
    // Of the four rows only the Done one, row 1, is left, so actConvertAll drops out while saving
    // and clearing stay.
    Select({});
    ExpectEnabled("only OK rows", {"actOptions", "actSaveToBatch", "actClear"});

    // A modal dialog open holds Convert all back.
    Add(media_->filePath("e.avi"));
    frame().UpdateActions();
    // Makes sure that the command starts out enabled; otherwise finding it disabled below would
    // prove nothing about the dialog.
    ASSERT_TRUE(Action("actConvertAll")->isEnabled());
    QDialog modal(form_.get());
    modal.setModal(true);
    // show() and not exec(), which would not return before the dialog is closed.
    modal.show();
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    // The window notices by itself, without being asked.
    EXPECT_TRUE(WaitUntil([this] { return !Action("actConvertAll")->isEnabled(); }, 2000));
    ExpectEnabled("modal dialog open", {"actOptions", "actSaveToBatch", "actClear"});
    modal.close();
    EXPECT_TRUE(WaitUntil([this] { return Action("actConvertAll")->isEnabled(); }, 2000));
    ExpectEnabled("modal dialog closed", withRows);
}

TEST_F(ConverterFrameTest, EnableRulesWhileWorkersRun) {
    // Two workers for three jobs: the first two get one each and the third has to wait, which
    // gives the three states the cases need.
    SetConverterThreads(2);
    UseSlowSetup();
    const TJobHandle running = Add(media_->filePath("slow.avi"));
    const TJobHandle paused = Add(media_->filePath("slow.avi"));
    Add(media_->filePath("slow.avi")); // waits: Queued
    ASSERT_TRUE(frame().Scheduler().ConvertAll());
    frame().Scheduler().PauseNode(paused);
    // Starting and pausing take effect over time, so the table may be checked only after both
    // states have been reached. The realtime pace leaves enough of the 20 s clip for the rest of
    // the test.
    ASSERT_TRUE(WaitUntil([&] {
        return jobs().JobStatus(running) == TJobState::Converting &&
               jobs().JobStatus(paused) == TJobState::Paused;
    }));

    // What a run allows whatever is selected. Options, converting all and clearing are missing on
    // purpose: they are disabled while workers run.
    const QStringList run{"actTerminateAll", "actPauseOrResumeAll", "actSaveToBatch"};
    struct Case {
        const char* When;
        QList<int> Selected;
        QStringList Enabled;
        QStringList Checked;
    };
    // With several rows a command is enabled if one of them fits. Rows 0 and 2 together allow
    // removing because of the queued job and pausing because of the converting one. Moving follows
    // the focus on row 2, the last row, so only up is possible. The tick comes from running or
    // paused jobs; a queued row has none.
    const Case cases[] = {
        {"nothing selected", {}, run, {}},
        {"converting row",
         {0},
         run + QStringList{"actPause", "actTerminate", "actSetPriority", "actMoveDown"},
         {"actSetNormalPri"}},
        {"paused row",
         {1},
         run +
             QStringList{"actResume", "actTerminate", "actSetPriority", "actMoveUp", "actMoveDown"},
         {"actSetNormalPri"}},
        {"queued row", {2}, run + QStringList{"actRemove", "actReset", "actMoveUp"}, {}},
        {"converting and queued rows",
         {0, 2},
         run + QStringList{"actRemove", "actReset", "actPause", "actTerminate", "actSetPriority",
                           "actMoveUp"},
         {"actSetNormalPri"}},
    };
    for (const Case& c : cases) {
        Select(c.Selected);
        ExpectEnabled(c.When, c.Enabled);
        EXPECT_EQ(CheckedPriorities(), c.Checked) << c.When;
    }

    // Two running jobs at different levels share none; the one changed shows its own.
    Select({1});
    // Acts on the selected job alone, so row 0 stays at normal while row 1 goes to low. With both
    // selected there is no common level to tick.
    Action("actSetLowPri")->trigger();
    Select({0, 1});
    frame().UpdateActions();
    EXPECT_TRUE(CheckedPriorities().isEmpty());
    Select({1});
    frame().UpdateActions();
    EXPECT_EQ(CheckedPriorities(), QStringList{"actSetLowPri"});

    // The pause toggle names what it does next.
    EXPECT_EQ(Action("actPauseOrResumeAll")->text(), "Pause");
    // Row 1 was paused already, so this pauses the one job still converting. With all running jobs
    // paused, the next press can only resume.
    Action("actPauseOrResumeAll")->trigger();
    frame().UpdateActions();
    EXPECT_EQ(Action("actPauseOrResumeAll")->text(), "Resume");
    EXPECT_EQ(jobs().JobStatus(running), TJobState::Paused);
}

TEST_F(ConverterFrameTest, ConvertAllOnTwoWorkersEndsWithOneResultMessage) {
    // Three jobs on two workers make one worker take a second job, so the run must not be reported
    // as finished when the first worker runs out of work.
    SetConverterThreads(2);
    QList<TJobHandle> added;
    for (int i = 0; i < 3; ++i) {
        added << Add(media_->filePath("tiny.avi"));
    }
    // Qt ignores trigger() on a disabled action, so the enabled state has to be brought up to date
    // for the new rows first.
    frame().UpdateActions();
    Action("actConvertAll")->trigger();
    ASSERT_TRUE(frame().AnyWorkerRunning());
    ASSERT_TRUE(WaitIdle());
    // The message comes after the last worker has ended, so being idle does not yet mean that it
    // was shown.
    ASSERT_TRUE(WaitUntil([this] { return !dialogs_.Boxes().isEmpty(); }));
    ASSERT_TRUE(SettleEvents()); // a second message would be on its way now
    // The catalogue's current format with the stored output folder.
    for (TJobHandle job : added) {
        EXPECT_EQ(jobs().JobStatus(job), TJobState::Done)
            << jobs().Record(job)->Error.toStdString();
        EXPECT_TRUE(jobs().Record(job)->OutputFile.startsWith(out()));
    }
    // All jobs read the same tiny.avi and write into one folder; three files show that no output
    // replaced another.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 3);
    ASSERT_EQ(dialogs_.Boxes().size(), 1);
    EXPECT_EQ(dialogs_.Boxes()[0].Type, QMessageBox::Information);
    EXPECT_EQ(dialogs_.Boxes()[0].Text, "Converted successfully");
    EXPECT_FALSE(dialogs_.Boxes()[0].Waited) << "the list stays usable";
    frame().UpdateActions();
    // All rows are Done now, so there is nothing left to start.
    EXPECT_FALSE(Action("actConvertAll")->isEnabled());
}

TEST_F(ConverterFrameTest, PlayVideoOpensTheOutputOrSaysItIsGone) {
    const QString output = out() + "/done.avi";
    // A real copy, because the command checks that the output exists before it opens it.
    ASSERT_TRUE(QFile::copy(media_->filePath("tiny.avi"), output));
    const TJobHandle job = Add(media_->filePath("tiny.avi"), TJobState::Done);
    jobs().Record(job)->OutputFile = output;
    Select({0});
    frame().UpdateActions();
    ASSERT_TRUE(Action("actPlayVideo")->isEnabled());

    Action("actPlayVideo")->trigger();
    EXPECT_EQ(opened_, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());

    ASSERT_TRUE(QFile::remove(output));
    // The command stays enabled, as its rule goes by the row's state and not by the file. The
    // missing file is found only when the command runs, and then nothing reaches the opener.
    Action("actPlayVideo")->trigger();
    EXPECT_EQ(opened_.size(), 1);
    ASSERT_EQ(dialogs_.Boxes().size(), 1);
    EXPECT_EQ(dialogs_.Boxes()[0].Type, QMessageBox::Warning);
    EXPECT_EQ(dialogs_.Boxes()[0].Text, "File '" + output + "' not found");
}

TEST_F(ConverterFrameTest, ShowErrorHelpAboutAndOutputFolderOpenWhatTheySay) {
    const TJobHandle job = Add(media_->filePath("tiny.avi"), TJobState::Failed);
    jobs().Record(job)->Error = "the encoder gave up";
    Select({0});
    QStringList shown;
    // Receives each dialog in place of a modal exec(), which would wait for a user who is not
    // there. The dialog's type tells which command opened it.
    frame().SetDialogRunner([&shown](QDialog& dialog) {
        if (auto* error = qobject_cast<TShowErrorForm*>(&dialog)) {
            shown << "error: " + error->ErrorText();
        } else if (qobject_cast<TAboutForm*>(&dialog) != nullptr) {
            shown << "about";
        }
        return int(QDialog::Accepted);
    });
    Action("actShowError")->trigger();
    Action("actAbout")->trigger();
    EXPECT_EQ(shown, QStringList({"error: the encoder gave up", "about"}));

    // Help opens the user guide the build made beside the programs.
    const QString guide = FindUserGuide(ApplicationFolder());
    ASSERT_TRUE(guide.endsWith("/doc/user-guide.html")) << guide.toStdString();
    Action("actHelp")->trigger();
    Action("actOpenOutputFolder")->trigger();
    EXPECT_EQ(opened_, QList<QUrl>({QUrl::fromLocalFile(guide), QUrl::fromLocalFile(out())}));
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
}

TEST_F(ConverterFrameTest, ShowLogOpensOneWindowPerJobFromTheMenuAndTheErrorWindow) {
    const TJobHandle failed = Add(media_->filePath("tiny.avi"), TJobState::Failed);
    jobs().Record(failed)->Error = "Encoding failed\r\nthe encoder gave up";
    Add(media_->filePath("slow.avi"));
    QAction* showLog = Action("actShowLog");
    EXPECT_EQ(showLog->text(), "Show &log");
    // Brings selection and enabled state together. The rule it checks: exactly one row is selected
    // and that job has a log.
    const auto enabledWith = [&](const QList<int>& rows) {
        Select(rows);
        frame().UpdateActions();
        return showLog->isEnabled();
    };
    EXPECT_FALSE(enabledWith({0})) << "no log yet";
    jobs().AddJobLogCommand(failed, "ffmpeg", {"-i", media_->filePath("tiny.avi")});
    jobs().AddJobLogText(failed, "Unknown encoder 'no_such_encoder'\n");
    EXPECT_TRUE(enabledWith({0}));
    EXPECT_FALSE(enabledWith({0, 1})) << "one job at a time";
    EXPECT_FALSE(enabledWith({1}));
    EXPECT_FALSE(enabledWith({}));

    const auto logWindows = [this] { return form_->findChildren<TJobLogWindow*>(); };
    ASSERT_TRUE(enabledWith({0}));
    // The second trigger must find the window already open for this job instead of building
    // another.
    showLog->trigger();
    showLog->trigger();
    ASSERT_EQ(logWindows().size(), 1) << "asked again, the open window comes forward";
    TJobLogWindow* window = logWindows().first();
    EXPECT_EQ(window->Job(), failed);
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->TextView()->toPlainText().contains("Unknown encoder"));
    window->close();
    // The closed window leaves the main window's children only when it is deleted, which happens
    // later in the event loop, so the count is waited for.
    ASSERT_TRUE(WaitUntil([&] { return logWindows().isEmpty(); }));

    // The error window still shows the reason; its Show log opens the same window once it has
    // closed.
    QString reason;
    bool logButtonEnabled = false;
    // Plays a user who reads the error and presses Show log. The click sets the dialog's result,
    // which is handed back as exec() would do; the log window opens after the runner has returned.
    frame().SetDialogRunner([&](QDialog& dialog) {
        auto* error = qobject_cast<TShowErrorForm*>(&dialog);
        EXPECT_NE(error, nullptr);
        if (error == nullptr) {
            return int(QDialog::Rejected);
        }
        reason = error->ErrorText();
        logButtonEnabled = error->ShowLogButton()->isEnabled();
        EXPECT_EQ(error->ShowLogButton()->text(), "Show &log");
        error->ShowLogButton()->click();
        return error->result();
    });
    Action("actShowError")->trigger();
    // The record holds a carriage return and a line feed, the dialog shows a plain line feed.
    EXPECT_EQ(reason, "Encoding failed\nthe encoder gave up");
    EXPECT_TRUE(logButtonEnabled);
    ASSERT_EQ(logWindows().size(), 1);
    EXPECT_EQ(logWindows().first()->Job(), failed);

    // Without a log the button is there but disabled.
    jobs().ClearJobLog(failed);
    // The flag is still true from the earlier run, so finding it false afterwards proves that this
    // runner saw the dialog and its disabled button.
    frame().SetDialogRunner([&](QDialog& dialog) {
        if (auto* error = qobject_cast<TShowErrorForm*>(&dialog)) {
            logButtonEnabled = error->ShowLogButton()->isEnabled();
        }
        return int(QDialog::Accepted);
    });
    Action("actShowError")->trigger();
    EXPECT_FALSE(logButtonEnabled);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
}

TEST_F(ConverterFrameTest, WhatTheDesktopCannotOpenIsNamed) {
    // Notes the URL and then reports failure, so the test sees both what was offered to the
    // desktop and what the user is told.
    frame().SetOpener([this](const QUrl& url) {
        opened_.append(url);
        return false;
    });
    const QString output = out() + "/done.avi";
    ASSERT_TRUE(QFile::copy(media_->filePath("tiny.avi"), output));
    jobs().Record(Add(media_->filePath("tiny.avi"), TJobState::Done))->OutputFile = output;
    Select({0});
    frame().UpdateActions();
    const QString folder = out() + "/not yet";
    frame().Panel().SetOutputFolder(folder);
    // The support page is opened from inside the About window, so the runner presses that while
    // the dialog exists. False tells that the page was not opened.
    frame().SetDialogRunner([](QDialog& dialog) {
        if (auto* about = qobject_cast<TAboutForm*>(&dialog)) {
            EXPECT_FALSE(about->OpenSupport());
        }
        return int(QDialog::Accepted);
    });

    // The four commands run in the order of the messages expected below: video, folder, guide and
    // support page.
    Action("actPlayVideo")->trigger();
    Action("actOpenOutputFolder")->trigger();
    Action("actHelp")->trigger();
    Action("actAbout")->trigger();
    // The folder a run would make is made, and offered.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QString guide = FindUserGuide(ApplicationFolder());
    ASSERT_EQ(opened_.size(), 4);
    EXPECT_EQ(opened_[3], QUrl("https://quorell.example.org/support/"));
    // Local files are named by their plain path, the web page by its full URL.
    const QStringList expected{"No program on this desktop opens '" + output + "'.",
                               "No program on this desktop opens '" + folder + "'.",
                               "No program on this desktop opens '" + guide + "'.",
                               "No program on this desktop opens "
                               "'https://quorell.example.org/support/'."};
    EXPECT_EQ(dialogs_.Texts(), expected);
    for (const TScriptedDialogs::TBox& box : dialogs_.Boxes()) {
        EXPECT_EQ(box.Type, QMessageBox::Warning);
    }

    // A folder that cannot be made is named as such, and nothing is handed to the desktop.
    QFile blocker(out() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    frame().Panel().SetOutputFolder(out() + "/file/inside");
    Action("actOpenOutputFolder")->trigger();
    EXPECT_EQ(opened_.size(), 4);
    // value(4) gives an empty string if there is no fifth message, so the comparison fails instead
    // of reading past the end.
    EXPECT_EQ(dialogs_.Texts().value(4),
              "The folder '" + out() + "/file/inside' does not exist and cannot be created.");
}

// The guide is looked for where an installation puts it, then where the build makes it.
TEST(UserGuide, FoundInstalledElseInTheBuild) {
    QTemporaryDir root;
    // The installed guide lies two levels up from this folder and then under share/doc/quorell;
    // the built one lies one level up from build/app and then under doc.
    const QString installedApp = root.filePath("prefix/lib/quorell/");
    const QString installed = root.filePath("prefix/share/doc/quorell/user-guide.html");
    const QString builtApp = root.filePath("build/app/");
    const QString built = root.filePath("build/doc/user-guide.html");
    ASSERT_TRUE(QDir().mkpath(installedApp) && QDir().mkpath(builtApp));
    // Candidates are listed without looking at the disk, so the installed place comes first even
    // though no guide exists yet.
    EXPECT_EQ(UserGuideCandidates(installedApp).first(), installed);
    EXPECT_EQ(FindUserGuide(installedApp), QString());
    // Both guides exist after this loop. Each program folder must still find its own, since the
    // candidates are built from the folder passed in.
    for (const QString& path : {installed, built}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FindUserGuide(installedApp), installed);
    EXPECT_EQ(FindUserGuide(builtApp), built);
}

TEST_F(ConverterFrameTest, AnErrorInACommandIsShownNotThrown) {
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // The exception has to be caught within the command: Qt does not support exceptions leaving a
    // slot.
    frame().SetOpener([](const QUrl&) -> bool { throw TError("no browser here"); });
    Action("actHelp")->trigger();
    ASSERT_EQ(dialogs_.Boxes().size(), 1);
    EXPECT_EQ(dialogs_.Boxes()[0].Type, QMessageBox::Critical);
    EXPECT_EQ(dialogs_.Boxes()[0].Text, "no browser here");
}

TEST_F(ConverterFrameTest, ADroppedTreeConvertsIntoTheSameFoldersWhenItsStructureIsKept) {
    const QString drop = home_.filePath("drop");
    ASSERT_TRUE(QDir().mkpath(drop + "/a/b"));
    ASSERT_TRUE(QFile::copy(media_->filePath("tiny.avi"), drop + "/a/mid.avi"));
    ASSERT_TRUE(QFile::copy(media_->filePath("tiny.avi"), drop + "/a/b/deep.avi"));
    // Off, as at first: no relative folders. On: each row knows its own.
    const QList<QUrl> urls{QUrl::fromLocalFile(drop)};
    // Sends the view's signal directly, which does what a drop of the folder would do without a
    // simulated mouse drag.
    emit frame().View().FilesDropped(urls);
    // Changed between two drops of the same tree: the setting is read at each drop and rows
    // already listed keep what they got.
    WriteKeepFolderStructureSetting(true);
    emit frame().View().FilesDropped(urls);
    ASSERT_EQ(jobs().Count(), 4);
    QStringList relative;
    for (int row = 0; row < 4; ++row) {
        const TTreeViewRecord* record = jobs().RecordAt(row);
        relative << QFileInfo(record->Filename).fileName() + ":" + record->RelativeFolder;
    }
    // The order of files within one drop is not fixed, so each pair is sorted by itself. Sorting
    // all four together would lose which drop a row came from.
    std::sort(relative.begin(), relative.begin() + 2);
    std::sort(relative.begin() + 2, relative.end());
    // The relative folder starts below the dropped one: drop/a/b/deep.avi gives a/b, and the name
    // drop itself does not appear.
    EXPECT_EQ(relative, (QStringList{"deep.avi:", "mid.avi:", "deep.avi:a/b", "mid.avi:a"}));

    frame().UpdateActions();
    Action("actConvertAll")->trigger();
    ASSERT_TRUE(WaitIdle());
    QStringList written;
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(jobs().StatusAt(row), TJobState::Done)
            << jobs().RecordAt(row)->Error.toStdString();
        // Takes the folder part of the output path as seen from the output folder; a file directly
        // in it gives a single dot.
        written << QFileInfo(QDir(out()).relativeFilePath(jobs().RecordAt(row)->OutputFile)).path();
    }
    written.sort();
    // The two dots are the jobs of the first drop, which land side by side; the second drop's jobs
    // are in a and a/b.
    EXPECT_EQ(written, (QStringList{".", ".", "a", "a/b"}));
}

TEST_F(ConverterFrameTest, RemoteAddAndBatchListAddJobsWithoutAskingTheSender) {
    const qint64 sender = 4242;
    // Only a regular file is added; the reason for anything else goes to the log.
    const QString pipe = home_.filePath("pipe.avi");
    // Opening a named pipe for reading blocks until someone writes to it, so a check that opened
    // the path would hang the window here. The folder in the list below covers the other kind of
    // path that exists but is no file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& refused :
         {QString(), home_.filePath("not there.avi"), pipe, home_.path()}) {
        EXPECT_EQ(form_->OnRemoteCommand({DW_QUORELL_ADD_VIDEO, refused}, sender),
                  TRemoteReply::Refused)
            << refused.toStdString();
    }
    EXPECT_EQ(jobs().Count(), 0);
    // A file is added at once; its media information follows from the background.
    const QString tiny = media_->filePath("tiny.avi");
    EXPECT_EQ(form_->OnRemoteCommand({DW_QUORELL_ADD_VIDEO, tiny}, sender), TRemoteReply::Handled);
    // The row is there as soon as the command returns, so the sender's answer need not wait for
    // the probing.
    ASSERT_EQ(jobs().Count(), 1);
    EXPECT_EQ(jobs().StatusAt(0), TJobState::Ready);
    EXPECT_EQ(jobs().RecordAt(0)->Filename, tiny);
    ASSERT_TRUE(WaitUntil([this] { return jobs().RecordAt(0)->VideoInfo.DurationMSec > 0; }));
    // The clip was made 0.4 s long; the margin allows for rounding to whole frames by encoder and
    // container.
    EXPECT_NEAR(jobs().RecordAt(0)->VideoInfo.DurationMSec, 400, 100);
    EXPECT_TRUE(jobs().RecordAt(0)->VideoInfo.FrameSize.startsWith("160x120"));

    // A batch list of two jobs, as another program hands it over.
    const QString list = home_.filePath("list.xml");
    {
        TJobListModel other;
        // Neither file exists. A batch list is taken as it stands, unlike a single file, which is
        // refused when it is missing.
        for (const char* name : {"/media/one.avi", "/media/two.mkv"}) {
            auto record = std::make_unique<TTreeViewRecord>();
            record->Filename = name;
            record->Status = other.StatusText(TJobState::Ready);
            other.AddRecordToList(std::move(record));
        }
        SaveBatchXML(other, list);
    }
    EXPECT_EQ(form_->OnRemoteCommand({DW_TIDEGRAB_ADD_XML, list}, sender), TRemoteReply::Handled);
    // One file added before and two from the list.
    EXPECT_EQ(jobs().Count(), 3);
    // The text form too, as the Load button takes it; its rows get their information.
    const QString text = home_.filePath("list.txt");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text form is one path per line in the file system's encoding.
        file.write(QFile::encodeName(tiny) + "\r\n");
    }
    EXPECT_EQ(form_->OnRemoteCommand({DW_TIDEGRAB_ADD_XML, text}, sender), TRemoteReply::Handled);
    ASSERT_EQ(jobs().Count(), 4);
    EXPECT_EQ(jobs().RecordAt(3)->Filename, tiny);
    ASSERT_TRUE(WaitUntil([this] { return jobs().RecordAt(3)->VideoInfo.DurationMSec > 0; }));

    // A broken list adds nothing; its error, naming the line, shows once the sender has its answer.
    const QString broken = home_.filePath("broken.xml");
    QFile xml(broken);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<Batch>\n<unclosed>");
    // Closed by hand, because the object lives until the end of the test and buffered text might
    // not be on disk when the command reads it.
    xml.close();
    EXPECT_EQ(form_->OnRemoteCommand({DW_TIDEGRAB_ADD_XML, broken}, sender), TRemoteReply::Refused);
    EXPECT_EQ(jobs().Count(), 4);
    // No box may show while the command is being handled, as it would delay the reply. The message
    // is left to the event loop, which the next wait turns.
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    ASSERT_TRUE(WaitUntil([this] { return !dialogs_.Boxes().isEmpty(); }));
    EXPECT_TRUE(
        dialogs_.Boxes()[0].Text.startsWith("Batch file format is corrupt\n" + broken + ": "))
        << dialogs_.Boxes()[0].Text.toStdString();
    EXPECT_TRUE(dialogs_.Boxes()[0].Text.contains("(line 2)"))
        << dialogs_.Boxes()[0].Text.toStdString();
}

TEST_F(ConverterFrameTest, RemoteStartAndTerminate) {
    const qint64 sender = 4242;
    UseSlowSetup();
    Add(media_->filePath("slow.avi"));
    Add(media_->filePath("slow.avi"));

    // A dialog open in the window holds no start back.
    {
        // The same situation disables actConvertAll, but a start sent from outside must go
        // through. The dialog goes away with the block.
        QDialog modal(form_.get());
        modal.setModal(true);
        modal.show();
        ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        EXPECT_EQ(form_->OnRemoteCommand({DW_QUORELL_START_CONVERT, " "}, sender),
                  TRemoteReply::Handled);
        EXPECT_TRUE(frame().AnyWorkerRunning());
    }
    // A second start while the run goes on lets a job added meanwhile join it.
    Add(media_->filePath("slow.avi"));
    EXPECT_EQ(form_->OnRemoteCommand({DW_QUORELL_START_CONVERT, " "}, sender),
              TRemoteReply::Handled);
    // The second start leaves the converting job alone, and the late job is not marked Queued by
    // it.
    EXPECT_EQ(jobs().StatusAt(0), TJobState::Converting);
    EXPECT_EQ(jobs().StatusAt(1), TJobState::Queued);
    EXPECT_EQ(jobs().StatusAt(2), TJobState::Ready);

    // Terminate stops every job without a question and without a result message.
    EXPECT_EQ(form_->OnRemoteCommand({DW_QUORELL_TERMINATE, " "}, sender), TRemoteReply::Handled);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(SettleEvents()); // a result message would be on its way now
    // Only the job that was converting counts as Terminated; the one still waiting loses its
    // Queued mark and goes to None.
    EXPECT_EQ(jobs().StatusAt(0), TJobState::Terminated);
    EXPECT_EQ(jobs().StatusAt(1), TJobState::None);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();

    // Nothing left that can start: the sender is told.
    for (int row = 0; row < jobs().Count(); ++row) {
        // Done is the state that leaves nothing to convert, so the next start has to be refused
        // and must not wake a worker.
        jobs().SetJobStatus(jobs().HandleAt(row), TJobState::Done);
    }
    EXPECT_EQ(form_->OnRemoteCommand({DW_QUORELL_START_CONVERT, " "}, sender),
              TRemoteReply::Refused);
    EXPECT_FALSE(frame().AnyWorkerRunning());
}

TEST_F(ConverterFrameTest, ASecondStartWithAFileAndStartConvertsIt) {
    Listen();
    // The second script runs while the first run's result is still on screen.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        int exitCode = -1;
        const QString error =
            SecondStart({"-url:" + media_->filePath("tiny.avi"), "-start"}, exitCode);
        EXPECT_EQ(exitCode, 0) << error.toStdString();

        // The sender ends only after its commands were answered, so the job is already listed and
        // its worker started. Waiting for idle cannot succeed too early.
        ASSERT_EQ(jobs().Count(), round);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(WaitUntil([&] { return dialogs_.Boxes().size() == round; }));
        // Round 1 converts row 0 and round 2 row 1; the Done row of the first round stays in the
        // list.
        const int row = round - 1;
        EXPECT_EQ(jobs().StatusAt(row), TJobState::Done)
            << jobs().RecordAt(row)->Error.toStdString();
        EXPECT_TRUE(QFile::exists(jobs().RecordAt(row)->OutputFile));
        EXPECT_EQ(dialogs_.Boxes().back().Text, "Converted successfully");
        // A message that waited for its button would stop the second round, since nobody presses
        // it.
        EXPECT_FALSE(dialogs_.Boxes().back().Waited);
    }
}

TEST_F(ConverterFrameTest, AStartWithARefusedSwitchStillCarriesOutTheOthers) {
    Listen();
    const QString bad = home_.filePath("bad.xml");
    {
        QFile xml(bad);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write("<Batch><unclosed>");
    }
    int exitCode = -1;
    const QString error =
        SecondStart({"-xml:" + bad, "-url:" + media_->filePath("tiny.avi"), "-start"}, exitCode);
    // One refusal is enough for exit code 1, though the other two switches were carried out.
    // Standard error names only the refused one.
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(error.contains("-xml:" + bad)) << error.toStdString();
    EXPECT_FALSE(error.contains("-url:")) << error.toStdString();
    EXPECT_FALSE(error.contains("-start")) << error.toStdString();

    // The broken list added no row, so the single job is tiny.avi.
    ASSERT_EQ(jobs().Count(), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(jobs().StatusAt(0), TJobState::Done) << jobs().RecordAt(0)->Error.toStdString();
    // One box for the broken list and one for the result. Their order is not fixed, so the texts
    // are searched instead of compared by position.
    ASSERT_TRUE(WaitUntil([this] { return dialogs_.Boxes().size() == 2; }));
    const QStringList texts = dialogs_.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&bad](const QString& text) {
        return text.startsWith("Batch file format is corrupt\n" + bad + ": ");
    })) << texts.join('\n').toStdString();
    EXPECT_TRUE(dialogs_.Texts().contains("Converted successfully"));
}

TEST_F(ConverterFrameTest, AStartUpWarningHoldsNoFirstStartCommandLineBack) {
    // A broken formats document of the user's: the start-up goes on without it and says so.
    const QString formats = home_.filePath("CustomFormats.xml");
    {
        QFile xml(formats);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write("<CustomFormats><unclosed>");
    }
    TStartupOptions options;
    options.CustomFormatsPath = formats;
    // The new window is built while the one from SetUp still exists; the assignment then destroys
    // the old one.
    form_ = std::make_unique<TQuorellMainForm>(dialogs_, options);
    // Has to come before show(), as the commands are carried out during the start-up that follows
    // it.
    form_->SetStartCommands(
        {{DW_QUORELL_ADD_VIDEO, media_->filePath("tiny.avi")}, {DW_QUORELL_START_CONVERT, " "}});
    form_->show();
    ASSERT_TRUE(WaitUntil([this] { return form_->Activated(); }));
    // The job is there once start-up has ended, although a warning was shown on the way.
    ASSERT_EQ(jobs().Count(), 1);
    ASSERT_TRUE(WaitUntil([this] { return jobs().StatusAt(0) == TJobState::Done; }))
        << jobs().RecordAt(0)->Error.toStdString();
    // The warning is shown during start-up and the result after the run, so here the order is
    // fixed. Had the warning waited for an answer, the commands behind it would never have run.
    ASSERT_TRUE(WaitUntil([this] { return dialogs_.Boxes().size() == 2; }));
    EXPECT_EQ(dialogs_.Boxes()[0].Type, QMessageBox::Warning);
    EXPECT_TRUE(dialogs_.Boxes()[0].Text.contains("CustomFormats.xml"))
        << dialogs_.Boxes()[0].Text.toStdString();
    EXPECT_EQ(dialogs_.Boxes()[1].Text, "Converted successfully");
    for (const TScriptedDialogs::TBox& box : dialogs_.Boxes()) {
        EXPECT_FALSE(box.Waited) << box.Text.toStdString();
    }
}

TEST_F(ConverterFrameTest, AStopQuestionOpenWhileTheRunEndsClosesAndTheResultShows) {
    // Local to the test and gone before TearDown uses the window, so form_ must have been replaced
    // by then.
    TLingeringDialogs dialogs;
    form_ = std::make_unique<TQuorellMainForm>(dialogs, TStartupOptions{});
    form_->show();
    ASSERT_TRUE(WaitUntil([this] { return form_->Activated(); }));
    SetConverterThreads(2);

    // The run ends while the question is open: it closes, and the result shows.
    const TJobHandle quick = Add(media_->filePath("tiny.avi"));
    ASSERT_TRUE(frame().Scheduler().ConvertAll());
    // With a condition that never holds, only the program itself can end the question, by
    // CloseQuestion.
    dialogs.AnswerWhen = [] { return false; };
    // TerminateAll returns only after the question has closed; the closing counts as No, so the
    // job is left to finish and ends as Done.
    EXPECT_FALSE(frame().TerminateAll());
    EXPECT_TRUE(dialogs.Closed());
    EXPECT_EQ(jobs().JobStatus(quick), TJobState::Done);
    EXPECT_EQ(dialogs.Texts(), QStringList({"Are you sure you want to terminate the conversion?",
                                            "Converted successfully"}));

    // One job ends while the question is open; Yes stops the one still running.
    UseSlowSetup();
    const TJobHandle ending = Add(media_->filePath("tiny.avi"));
    const TJobHandle slow = Add(media_->filePath("slow.avi"));
    ASSERT_TRUE(frame().Scheduler().ConvertAll());
    // Both jobs run at once on the two workers. The short one ends after about 0.4 s, which
    // releases the Yes while the long one has most of its 20 s left.
    dialogs.AnswerWhen = [&] { return jobs().JobStatus(ending) == TJobState::Done; };
    dialogs.Answer(QMessageBox::Yes);
    EXPECT_TRUE(frame().TerminateAll());
    // The run was still going on one worker, so the question stayed open and the Yes counted.
    EXPECT_FALSE(dialogs.Closed());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(jobs().JobStatus(slow), TJobState::Terminated);
    // A question and a result from the first run, and only a question from the second.
    EXPECT_EQ(dialogs.Boxes().size(), 3) << "a stopped run shows no result";
    // The fixture's own window again, before these dialogs go.
    form_ = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
}

TEST_F(ConverterFrameTest, AStartByTheInstallerConfiguresFormatsOnceALaterOneDoesNot) {
    form_ = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
    form_->SetStartCommands({{DW_QUORELL_RUN_FROM_INSTALLER, " "}});
    QStringList shown;
    // In place before show(), since start-up itself leads to the dialog. Rejected stands for a
    // user who cancels it.
    form_->Frame().SetDialogRunner([&shown](QDialog& dialog) {
        shown << dialog.metaObject()->className();
        return int(QDialog::Rejected);
    });
    int configured = 0;
    // Counts the triggers as well as the dialogs shown. Action() looks in the current window, so
    // this must follow the new form_.
    QObject::connect(Action("actConfigureFormats"), &QAction::triggered,
                     [&configured] { ++configured; });
    form_->show();
    ASSERT_TRUE(WaitUntil([this] { return form_->Activated(); }));
    // The command is triggered after start-up has ended, so it gets some time of its own.
    EXPECT_TRUE(WaitUntil([&configured] { return configured > 0; }, 2000));

    // A window already running accepts the command, so the second start ends without a complaint,
    // but it opens no dialog.
    EXPECT_EQ(form_->OnRemoteCommand({DW_QUORELL_RUN_FROM_INSTALLER, " "}, 4242),
              TRemoteReply::Handled);
    // A second dialog would come through the event loop, so waiting events are run before the
    // counts are compared.
    ASSERT_TRUE(SettleEvents());
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(shown, QStringList{"TFilterDialogForm"});
}
