/*
 * Takes the main window through whole lifetimes: start, activation, work, and an end by close, by
 * signal or by a failed start. Most tests open a window, wait for its activation, act on its frame
 * and then read the result from the window, the scripted dialogs or the files left behind. Windows
 * opened one after another in a test share the same temporary home, which is how settings and the
 * job list are shown to pass from one start to the next. Runs use either real encoders on a slow
 * clip or scripted workers that end on demand.
 */
#include "shell/MainForm.h"
#include "shell/AppCommunicate.h"
#include "shell/CmdParser.h"
#include "shell/ConverterFrame.h"
#include "shell/WhenDone.h"

#include "ChildProcesses.h"
#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "ScriptedDialogs.h"
#include "ScriptedWorker.h"
#include "SmallFileSystem.h"
#include "TestMedia.h"
#include "WizardDriver.h"

#include "joblist/JobJournal.h"
#include "joblist/JobListModel.h"
#include "platform/SignalWatcher.h"
#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"
#include "widgets/HintBalloon.h"
#include "widgets/JobListView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Holds no window of its own: tests need to prepare files, options or settings before the first
// one opens, and several open more than one. Each window is local to its test and is gone before
// TearDown and before the temporary home is removed.
class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        // Held to real time by the encoder, so a job keeps running while the test acts.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("slow.avi"), 20.0));
    }
    static void TearDownTestSuite() { media_.reset(); }

    void SetUp() override {
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        QDir().mkpath(home_.filePath("out"));
    }
    void TearDown() override { Registry().SetFilePath(home_.filePath("unused.reg")); }

    // Returns right after show, before the window has activated. Callers that expect a normal
    // start call WaitActivated next; those that expect the start to fail wait for the window to
    // disappear instead.
    std::unique_ptr<TQuorellMainForm> Open(TStartupOptions options = {}) {
        auto form = std::make_unique<TQuorellMainForm>(dialogs_, std::move(options));
        form->show();
        return form;
    }
    static bool WaitActivated(TQuorellMainForm& form) {
        return WaitUntil([&form] { return form.Activated(); });
    }

    // Starts a run of one job that lasts as long as the clip plays.
    void StartSlowRun(TQuorellMainForm& form) {
        TConverterFrame& frame = form.Frame();
        frame.SetSetupSource([this]() -> std::optional<TConversionSetup> {
            return TConversionSetup{home_.filePath("out"),
                                    ".avi",
                                    {{"Video", "-c:v mpeg4"}, {"Pace", "-vf realtime"}},
                                    {}};
        });
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = media_->filePath("slow.avi");
        job_ = frame.Jobs().AddRecordToList(std::move(record));
        ASSERT_TRUE(frame.Scheduler().ConvertAll());
        // Waits for the encoder process itself, not just for the job to be started. Otherwise a
        // test that stops the run and then expects no encoder could pass without there having been
        // one.
        ASSERT_TRUE(WaitUntil([] { return EncoderChildren() > 0; }));
        ASSERT_TRUE(frame.AnyWorkerRunning());
    }

    static std::unique_ptr<QTemporaryDir> media_;
    // Declared before the environment values, which are built from its path.
    QTemporaryDir home_;
    const ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    // Declared outside the windows, so that it outlives them and gathers the boxes of all that a
    // test opens.
    TScriptedDialogs dialogs_;
    TJobHandle job_{};
};

std::unique_ptr<QTemporaryDir> MainFormTest::media_;

} // namespace

TEST_F(MainFormTest, OpensAtTheDesignSizeWithTheProductCaptionAndActivatesOnce) {
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    EXPECT_EQ(form->size(), QSize(TQuorellMainForm::DesignWidth, TQuorellMainForm::DesignHeight));
    EXPECT_EQ(form->minimumSize(),
              QSize(TQuorellMainForm::MinimumWidth, TQuorellMainForm::MinimumHeight));
    EXPECT_EQ(form->objectName(), "TQuorellMainForm");
    EXPECT_EQ(form->windowTitle(), "Quorell");
    EXPECT_FALSE(form->isMaximized());
    // The core is there once the window has activated; the tests of failed starts below cover the
    // other outcome.
    EXPECT_NE(form->Frame().Core(), nullptr);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
}

TEST_F(MainFormTest, PlacementSurvivesTwoLifetimesAndAMaximisedClose) {
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        form->resize(700, 500);
        form->move(30, 40);
        // The placement is written on close, so it can be read back while no window exists.
        ASSERT_TRUE(form->close());
    }
    TFormPlacement stored = ReadFormPlacement();
    EXPECT_EQ(stored.Width, 700);
    EXPECT_EQ(stored.Height, 500);
    EXPECT_EQ(stored.Left, 30);
    EXPECT_EQ(stored.Top, 40);
    EXPECT_FALSE(stored.Maximised);
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        EXPECT_EQ(form->size(), QSize(700, 500));
        EXPECT_EQ(form->pos(), QPoint(30, 40));
        form->showMaximized();
        // Maximising goes through the window system and may take effect later. Closing before that
        // would store a normal window.
        ASSERT_TRUE(WaitUntil([&form] { return form->isMaximized(); }));
        ASSERT_TRUE(form->close());
    }
    // Maximised: only the state is written, the normal bounds stay.
    stored = ReadFormPlacement();
    // Had the maximised bounds been written, the width would no longer be 700 and the left edge no
    // longer 30.
    EXPECT_TRUE(stored.Maximised);
    EXPECT_EQ(stored.Width, 700);
    EXPECT_EQ(stored.Left, 30);
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        EXPECT_TRUE(form->isMaximized());
        // Restoring returns to the stored normal bounds.
        EXPECT_EQ(form->normalGeometry().size(), QSize(700, 500));
    }
}

TEST_F(MainFormTest, SettingsThatCannotBeSavedAtCloseAreShownAndTheOldFileKept) {
    // Declared before the window, so the file system is still mounted when the window is
    // destroyed.
    SmallFileSystem disk;
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const QString path = disk.Path(QStringLiteral("registry.reg"));
    // Replaces the path from SetUp, and has to come before the window opens so that its settings
    // live on the small disk from the start.
    Registry().SetFilePath(path);
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    // Gives a marker for a file that cannot be opened, so that a missing file and an empty one do
    // not compare equal.
    const auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    // Taken after activation, when the start has made its own changes to the settings, and before
    // the disk is filled.
    const QByteArray before = contents();
    ASSERT_TRUE(disk.FillLeaving(0));

    // Changes the placement, so that the close has something new to write.
    form->resize(640, 480);
    // The close goes through although saving fails: the user is told, not held back.
    ASSERT_TRUE(form->close());
    ASSERT_FALSE(dialogs_.Boxes().isEmpty());
    const TScriptedDialogs::TBox& box = dialogs_.Boxes().back();
    EXPECT_EQ(box.Type, QMessageBox::Critical);
    EXPECT_TRUE(box.Text.contains(path)) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains("No space left on device")) << box.Text.toStdString();
    // The same bytes as before: the failed save neither emptied the old file nor cut it short.
    EXPECT_EQ(contents(), before);
}

TEST_F(MainFormTest, ClosingDuringARunAsksAndNoKeepsTheRun) {
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    StartSlowRun(*form);

    dialogs_.Answer(QMessageBox::No);
    // close returns false when the window turns the request down.
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs_.Texts(), QStringList{"Are you sure you want to terminate the conversion?"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Frame().AnyWorkerRunning());
    // Beyond the window staying open, the job itself must not have been touched by the question.
    EXPECT_EQ(form->Frame().Jobs().JobStatus(job_), TJobState::Converting);

    dialogs_.Answer(QMessageBox::Yes);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    // The window is hidden before the workers have ended, so their end is waited for before the
    // encoders and the job's state are checked.
    ASSERT_TRUE(WaitUntil([&form] { return !form->Frame().AnyWorkerRunning(); }));
    EXPECT_EQ(EncoderChildren(), 0);
    EXPECT_EQ(form->Frame().Jobs().JobStatus(job_), TJobState::Terminated);
    // Nothing of the stopped job is left in the output folder; the settings were saved.
    EXPECT_TRUE(QDir(home_.filePath("out")).isEmpty());
    EXPECT_TRUE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
}

TEST_F(MainFormTest, WhenDoneQuitFromTheJobMenuClosesTheNormalWayAfterTheRun) {
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    TConverterFrame& frame = form->Frame();
    // The job list menu ends with the When done submenu: three exclusive choices, Do nothing first.
    const QAction* last = frame.JobListMenu()->actions().last();
    ASSERT_NE(last->menu(), nullptr);
    EXPECT_EQ(last->text(), "When done");
    QStringList captions;
    for (const QAction* choice : last->menu()->actions()) {
        // Marks the checked choice with a star, so that one comparison covers the captions, their
        // order and the default.
        captions << choice->text() + (choice->isChecked() ? " *" : "");
    }
    EXPECT_EQ(captions, (QStringList{"Do nothing *", "Quit Quorell", "Suspend the computer"}));
    EXPECT_TRUE(frame.Actions().WhenDoneChoices->isExclusive());

    // Scripted workers let the test decide when the job ends, which a real encoder would not.
    TScriptedWorkers workers;
    frame.Scheduler().SetWorkerFactory(workers.Factory());
    frame.SetSetupSource([this]() -> std::optional<TConversionSetup> {
        return TConversionSetup{home_.filePath("out"), ".avi", {}, {}};
    });
    // Chosen before the run starts, while there is nothing to wait for: the choice alone must not
    // close the window.
    frame.Actions().WhenDoneQuit->trigger();
    EXPECT_EQ(form->WhenDone().Choice(), TWhenDoneChoice::Quit);
    EXPECT_FALSE(frame.Actions().WhenDoneNothing->isChecked());
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = media_->filePath("slow.avi");
    const TJobHandle job = frame.Jobs().AddRecordToList(std::move(record));
    ASSERT_TRUE(frame.Scheduler().ConvertAll());
    // Gives a premature quit the chance to happen, so the visibility check below means something
    // while the job is unfinished.
    ASSERT_TRUE(SettleEvents());
    EXPECT_TRUE(form->isVisible());
    workers.Of(job)->Finish();
    // Closed as Exit closes it: no question, the settings saved.
    ASSERT_TRUE(WaitUntil([&form] { return !form->isVisible(); }));
    EXPECT_TRUE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
    for (const TScriptedDialogs::TBox& box : dialogs_.Boxes()) {
        // Boxes as such are allowed here, but none may have waited for an answer.
        EXPECT_FALSE(box.Waited) << box.Text.toStdString();
    }
}

TEST_F(MainFormTest, TerminationSignalDuringARunStopsTheEncodersAndSaves) {
    // Has to exist before the signal is raised, as SIGTERM would otherwise end the test process by
    // default.
    SignalWatcher watcher;
    auto form = Open();
    form->WatchSessionEnd(watcher);
    ASSERT_TRUE(WaitActivated(*form));
    StartSlowRun(*form);

    std::raise(SIGTERM);
    ASSERT_TRUE(WaitUntil([&form] { return !form->isVisible(); }));
    // No question: the session ends quietly.
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    // The window goes first; the encoder processes and the workers are given time to follow.
    ASSERT_TRUE(WaitUntil([] { return EncoderChildren() == 0; }));
    ASSERT_TRUE(WaitUntil([&form] { return !form->Frame().AnyWorkerRunning(); }));
    EXPECT_EQ(form->Frame().Jobs().JobStatus(job_), TJobState::Terminated);
    EXPECT_TRUE(QDir(home_.filePath("out")).isEmpty());
    EXPECT_TRUE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
    // The job list was kept before the session stopped the job: it comes back Ready.
    TJobListModel restored;
    // Reads the file the window left behind into a separate list. The window's own list says
    // Terminated for the same job, so the two checks together show that the file was written
    // before the stop.
    ASSERT_EQ(RestoreJobJournal(restored, home_.filePath("data/Quorell/Queue.xml")).Restored, 1);
    EXPECT_EQ(restored.StatusAt(0), TJobState::Ready);
}

// Whatever dialog is open, a stop request closes it without a question and the window goes. Each
// case runs a command and then, in the dialogs it opens, one step per entry: "Class" waits for
// that dialog, "Class:next" moves a wizard past its first page, "Class:button" presses a button
// that opens the next dialog.
TEST_F(MainFormTest, TerminationSignalClosesEveryDialogUnasked) {
    // The last two cases end with two dialogs open, one on top of the other, and both have to
    // close.
    const std::pair<const char*, QStringList> cases[] = {
        {"actAbout", {"TAboutForm"}},
        {"actShowError", {"TShowErrorForm"}},
        {"actOptions", {"TOptionsForm"}},
        {"actConfigureFormats", {"TFilterDialogForm"}},
        {"actAddNewFormat", {"TNewFormatWizard:next"}},
        {"actAddNewProfile", {"TNewFormatWizard:next"}},
        {"actOptions", {"TOptionsForm:btnManageCustomFormats", "TNewFormatWizard:next"}},
        {"actConfigureFormats", {"TFilterDialogForm:cbCustomFormats", "TNewFormatWizard:next"}},
    };
    for (const auto& entry : cases) {
        const char* const command = entry.first;
        const QStringList& steps = entry.second;
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(command, steps.join(' ')).toStdString());
        // Each case has its own watcher and window, since the signal ends the window of the case
        // before.
        SignalWatcher watcher;
        auto form = Open();
        form->WatchSessionEnd(watcher);
        ASSERT_TRUE(WaitActivated(*form));
        TConverterFrame& frame = form->Frame();
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = home_.filePath("failed.avi");
        // A failed job with an error text, made current and selected, gives actShowError something
        // to show.
        record->Status = frame.Jobs().StatusText(TJobState::Failed);
        record->Error = "the encoder gave up";
        frame.Jobs().AddRecordToList(std::move(record));
        frame.View().selectionModel()->setCurrentIndex(
            frame.Jobs().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto* action = frame.findChild<QAction*>(command);
        ASSERT_NE(action, nullptr);

        qsizetype step = 0;
        bool raised = false;
        // Works from a timer because an open dialog runs an event loop inside the triggered
        // action. The timer keeps firing in that loop while the code after the trigger waits.
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Once the signal is out, later ticks do nothing while the dialogs are closing.
            if (raised || modal == nullptr) {
                return;
            }
            // The signal is raised a tick after the last step. For actAbout the first tick that
            // sees TAboutForm raises step to 1, the next finds it equal to the list's size and
            // sends SIGTERM.
            if (step == steps.size()) {
                raised = true;
                std::raise(SIGTERM);
                return;
            }
            const QStringList parts = steps[step].split(':');
            // The dialog awaited is not on top yet. After the button in TOptionsForm was pressed,
            // ticks end here until TNewFormatWizard appears.
            if (QString::fromLatin1(modal->metaObject()->className()) != parts[0]) {
                return;
            }
            // Counted before the action is taken, so that ticks arriving in a nested loop do not
            // repeat the step.
            ++step;
            // value gives an empty string when the step has no colon, so a plain class name only
            // waits for its dialog.
            if (parts.value(1) == "next") {
                auto* wizard = qobject_cast<TNewFormatWizard*>(modal);
                wizarddriver::Next(*wizard);
                EXPECT_GT(wizard->CurrentPage(), 0);
            } else if (!parts.value(1).isEmpty()) {
                auto* button = modal->findChild<QPushButton*>(parts[1]);
                ASSERT_NE(button, nullptr);
                // Pressed from the event loop: the dialog it opens runs a loop of its own.
                QTimer::singleShot(0, button, &QPushButton::click);
            }
        });
        driver.start();
        bool returned = false;
        // Triggered from the event loop, because the call returns only after the dialogs have
        // closed and would keep the test from reaching its wait.
        QTimer::singleShot(0, [action, &returned] {
            action->trigger();
            returned = true;
        });
        // Both are needed: the window hidden, and the trigger returned, which shows that the
        // dialogs' loops have unwound.
        ASSERT_TRUE(WaitUntil([&] { return returned && !form->isVisible(); }));
        EXPECT_TRUE(raised);
        EXPECT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(qobject_cast<QDialog*>(window) != nullptr && window->isVisible())
                << window->metaObject()->className();
        }
    }
}

// A user's first start shows the hint at Convert all once files were added, once; a later start
// does not.
TEST_F(MainFormTest, StartHintShowsOnceAfterTheFirstFilesOfANewUser) {
    // No settings file yet is what makes this a new user.
    ASSERT_FALSE(QFileInfo::exists(Registry().FilePath()));
    // Queues a file for the next file dialog, runs the Add command and hands back the window's
    // balloon.
    const auto addFile = [this](TQuorellMainForm& form) {
        dialogs_.ChooseFiles({media_->filePath("slow.avi")});
        form.Frame().Actions().Add->trigger();
        return form.Frame().findChild<THintBalloon*>();
    };
    {
        // Closed before any file was added: the hint waits for the next start.
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        EXPECT_TRUE(form->close());
    }
    // The settings file now exists, so the hint in the next start has to depend on more than the
    // file being absent.
    ASSERT_TRUE(QFileInfo::exists(Registry().FilePath()));
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        // Cancelling the file dialog adds nothing and shows nothing.
        form->Frame().Actions().Add->trigger();
        THintBalloon* balloon = form->Frame().findChild<THintBalloon*>();
        ASSERT_NE(balloon, nullptr);
        EXPECT_FALSE(balloon->isVisible());

        addFile(*form);
        ASSERT_EQ(form->Frame().Jobs().Count(), 1);
        EXPECT_TRUE(balloon->isVisible());
        EXPECT_EQ(balloon->Text(), "Click here to start converting...");
        balloon->HideBalloon();
        // Files added again in the same window do not bring the hint back after it was hidden.
        addFile(*form);
        EXPECT_FALSE(balloon->isVisible());
        EXPECT_TRUE(form->close());
    }
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        // The third start adds a file as well, so the hint stays away because it was shown before,
        // not for want of a job.
        EXPECT_FALSE(addFile(*form)->isVisible());
    }
    EXPECT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
}

TEST_F(MainFormTest, OwnCommandLineIsHandledAtTheFirstActivation) {
    {
        QFile clip(home_.filePath("clip.avi")); // only a file that is there is added
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    }
    // Built without Open, which would show the window before the commands are set.
    auto form = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
    form->SetStartCommands({{DW_QUORELL_ADD_VIDEO, home_.filePath("clip.avi")}});
    // Setting the commands runs nothing yet; the file is added by the time the window has
    // activated.
    EXPECT_EQ(form->Frame().Jobs().Count(), 0);
    form->show();
    ASSERT_TRUE(WaitActivated(*form));
    ASSERT_EQ(form->Frame().Jobs().Count(), 1);
    EXPECT_EQ(form->Frame().Jobs().RecordAt(0)->Filename, home_.filePath("clip.avi"));
}

TEST_F(MainFormTest, RemoteCommandsAreAnsweredById) {
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    const qint64 sender = 4242;
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_ACTIVATE, " "}, sender), TRemoteReply::Handled);
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_CLEAR, " "}, sender), TRemoteReply::Handled);
    // Neither 5 nor 0 belongs to a command, and both get an answer that tells them apart from a
    // command that was understood but refused.
    EXPECT_EQ(form->OnRemoteCommand({5, " "}, sender), TRemoteReply::UnknownId);
    EXPECT_EQ(form->OnRemoteCommand({0, ""}, sender), TRemoteReply::UnknownId);
    // A start with nothing to convert starts nothing, and says so.
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_START_CONVERT, " "}, sender),
              TRemoteReply::Refused);
    EXPECT_FALSE(form->Frame().AnyWorkerRunning());
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_RUN_FROM_INSTALLER, " "}, sender),
              TRemoteReply::Handled);
    // This command leaves a mark on the frame, so more than its reply can be checked.
    EXPECT_TRUE(form->Frame().RunFromInstaller());
}

TEST_F(MainFormTest, AMissingOrBrokenCatalogueIsShownAndEndsTheProgram) {
    const QString broken = home_.filePath("broken.zip.enc");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Present and readable, but no valid package: this covers a failure in the contents, while
        // the missing file covers one in opening.
        file.write(QByteArray(4096, 'x'));
    }
    for (const QString& package : {home_.filePath("missing.zip.enc"), broken}) {
        // A set of dialogs per package, so that each case counts its boxes from zero.
        TScriptedDialogs dialogs;
        TStartupOptions options;
        options.PackageFile = package;
        auto form = std::make_unique<TQuorellMainForm>(dialogs, options);
        form->show();
        // Nobody closes the window here: the failed start has to do that itself.
        ASSERT_TRUE(WaitUntil([&form] { return !form->isVisible(); }));
        EXPECT_TRUE(form->StartFailed());
        ASSERT_EQ(dialogs.Boxes().size(), 1);
        EXPECT_EQ(dialogs.Boxes()[0].Type, QMessageBox::Critical);
        EXPECT_TRUE(dialogs.Boxes()[0].Text.contains(QFileInfo(package).fileName()))
            << dialogs.Boxes()[0].Text.toStdString();
        // Nothing was saved for a program that never ran.
        EXPECT_FALSE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
    }
}

TEST_F(MainFormTest, AStopRequestWhileTheCatalogueLoadsEndsTheProgramQuietly) {
    // The user's formats must come through untouched.
    const QByteArray before = "<CustomFormats><OutputFormats/><Formats/></CustomFormats>\n";
    ASSERT_TRUE(QDir().mkpath(home_.filePath("data/Quorell")));
    QFile file(home_.filePath("data/Quorell/CustomFormats.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(before), before.size());
    file.close();

    // The request arrives once the loading of the catalogue is under way.
    int asked = 0;
    TStartupOptions options;
    // The first ten calls say no and the eleventh says yes, which places the stop in the middle of
    // the loading.
    options.StopRequested = [&asked] { return ++asked > 10; };
    auto form = Open(options);
    ASSERT_TRUE(WaitUntil([&form] { return !form->isVisible(); }));
    EXPECT_TRUE(form->StartFailed());
    // Exactly 11 shows two things: the loading asked often enough to notice the stop, and did not
    // ask again after it.
    EXPECT_EQ(asked, 11);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    EXPECT_FALSE(form->Activated());
    // Nothing was saved for a program that never ran.
    EXPECT_FALSE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(MainFormTest, JobListComesBackAndABrokenOneIsSetAsideAndTold) {
    const QString journal = home_.filePath("data/Quorell/Queue.xml");
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = media_->filePath("slow.avi");
        record->Error = "Encoding failed";
        TJobListModel& jobs = form->Frame().Jobs();
        // The record is added first and the handle it gives is then marked Failed, so the state
        // goes through the list as it would for a real job.
        jobs.SetJobStatus(jobs.AddRecordToList(std::move(record)), TJobState::Failed);
        ASSERT_TRUE(form->close());
    }
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        ASSERT_EQ(form->Frame().Jobs().Count(), 1);
        EXPECT_EQ(form->Frame().Jobs().RecordAt(0)->Filename, media_->filePath("slow.avi"));
        // Failed comes back as Failed with its error, unlike a job that was running when its
        // session ended, which comes back Ready.
        EXPECT_EQ(form->Frame().Jobs().StatusAt(0), TJobState::Failed);
        EXPECT_EQ(form->Frame().Jobs().RecordAt(0)->Error, "Encoding failed");
        ASSERT_TRUE(form->close());
    }

    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Breaks off inside a tag, as a write cut short would leave it.
    file.write("<Data><Row");
    file.close();
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    // The message may follow the activation, so it is waited for.
    ASSERT_TRUE(WaitUntil([this] { return !dialogs_.Boxes().isEmpty(); }));
    EXPECT_EQ(form->Frame().Jobs().Count(), 0);
    // The name's ending is left open by the pattern; the message has to contain whatever name was
    // actually chosen.
    const QStringList setAside =
        QDir(home_.filePath("data/Quorell")).entryList({"Queue.xml.broken-*"}, QDir::Files);
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_TRUE(dialogs_.Texts().join('\n').contains(setAside[0]))
        << dialogs_.Texts().join('\n').toStdString();
}

TEST_F(MainFormTest, JobListIsNeitherRestoredNorWrittenWhenNotRemembered) {
    // The setting is written under the program's own keys, which a first start sets.
    {
        auto first = Open();
        ASSERT_TRUE(WaitActivated(*first));
        WriteRememberJobListSetting(false);
        ASSERT_TRUE(first->close());
    }
    const QString journal = home_.filePath("data/Quorell/Queue.xml");
    QDir().mkpath(home_.filePath("data/Quorell"));
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Stands for a list kept from earlier. Its exact bytes show later whether the window wrote to
    // it.
    file.write("<Data></Data>\r\n");
    file.close();
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    ASSERT_FALSE(ReadRememberJobListSetting());
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = media_->filePath("slow.avi");
    // With a job in the list there would be something to write at close if the setting were
    // ignored.
    form->Frame().Jobs().AddRecordToList(std::move(record));
    ASSERT_TRUE(form->close());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<Data></Data>\r\n");
}

TEST_F(MainFormTest, JobListThatCannotBeKeptIsToldWithoutStoppingTheWindow) {
    // The journal's name leads into a folder that does not exist: it cannot be written.
    ASSERT_TRUE(QDir().mkpath(home_.filePath("data/Quorell")));
    // The first argument is the target and the second the link: Queue.xml exists as a name, but
    // leads into a folder that is not there.
    ASSERT_TRUE(
        QFile::link(home_.filePath("missing/Queue.xml"), home_.filePath("data/Quorell/Queue.xml")));
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = media_->filePath("slow.avi");
    form->Frame().Jobs().AddRecordToList(std::move(record));
    // The message comes while the window is open, after a job was added, so the list is kept
    // during the session and not only at close.
    ASSERT_TRUE(WaitUntil([this] { return !dialogs_.Boxes().isEmpty(); }));
    EXPECT_TRUE(dialogs_.Texts().join('\n').contains("The job list cannot be kept"))
        << dialogs_.Texts().join('\n').toStdString();
    EXPECT_TRUE(form->isVisible());
    // The list still cannot be written, and the window closes all the same.
    ASSERT_TRUE(form->close());
}
