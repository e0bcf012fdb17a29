// The converter window from the keyboard: every toolbar command has a key, shown in its tip, and
// the focus never stays on a control that a command disabled.
#include "shell/ConverterFrame.h"
#include "shell/MainForm.h"

#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "ScriptedDialogs.h"
#include "TestMedia.h"

#include "catalogue/ProductInfo.h"
#include "joblist/JobListModel.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "widgets/JobListView.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Opens a real window per test and runs real encoders, since the focus rules depend on commands
// that are enabled and disabled by a run. The clip is made once for the suite and shared.
class KeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        // Held to real time by the encoder, so a job keeps running while the test acts.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("slow.avi"), 20.0));
    }
    static void TearDownTestSuite() { media_.reset(); }

    void SetUp() override {
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        // The jobs here write real files, so the output folder has to exist.
        QDir().mkpath(home_.filePath("out"));
        InitProductInfo();
        form_ = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
        form_->show();
        ASSERT_TRUE(WaitUntil([this] { return form_->Activated(); }));
        // Without an active window the application has no focus widget, and the focus checks would
        // fail for that reason alone.
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    void TearDown() override {
        frame().TerminateAllQuiet();
        // The quiet stop does not wait for the workers to end. The window may only go once none
        // runs; the result is ignored so that the cleanup continues even after a timeout.
        WaitUntil([this] { return !frame().AnyWorkerRunning(); });
        form_.reset();
        Registry().SetFilePath(home_.filePath("unused.reg"));
    }

    TConverterFrame& frame() { return form_->Frame(); }
    TJobHandle Add(const QString& path) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = path;
        return frame().Jobs().AddRecordToList(std::move(record));
    }
    // Makes a row the current one in the list; the keyboard focus stays where it is.
    void Focus(int row) {
        frame().View().selectionModel()->setCurrentIndex(frame().Jobs().index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    }
    // The focus, once the commands' rules ran: on an enabled control of the window.
    void ExpectUsableFocus(const char* after) {
        // The first round handles what the key press left in the queue, UpdateActions then
        // disables what no longer applies, and the second round lets the focus move away from it.
        QCoreApplication::processEvents();
        frame().UpdateActions();
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        // This leaves only the helper: the calling test goes on after a failure here.
        ASSERT_NE(focus, nullptr) << after;
        EXPECT_TRUE(focus->isEnabled()) << after << ": " << focus->metaObject()->className() << " "
                                        << focus->objectName().toStdString();
        EXPECT_EQ(focus->window(), form_.get()) << after;
    }

    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir home_;
    const ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    TScriptedDialogs dialogs_;
    std::unique_ptr<TQuorellMainForm> form_;
};

std::unique_ptr<QTemporaryDir> KeyboardTest::media_;

} // namespace

TEST_F(KeyboardTest, EveryToolbarCommandHasAKeyShownInItsTip) {
    const QList<TPictureButton*> buttons = frame().findChildren<TPictureButton*>();
    EXPECT_EQ(buttons.size(), 14) << "nine on the main toolbar, five on the list's";
    for (const TPictureButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        const auto* action =
            frame().findChild<QAction*>(QStringLiteral("act") + button->objectName().mid(4));
        ASSERT_NE(action, nullptr);
        const QString key = action->shortcut().toString(QKeySequence::NativeText);
        EXPECT_FALSE(key.isEmpty());
        EXPECT_TRUE(button->toolTip().endsWith(QStringLiteral(" (%1)").arg(key)))
            << button->toolTip().toStdString();
        EXPECT_TRUE(button->toolTip().startsWith(action->toolTip()))
            << button->toolTip().toStdString();
    }
    // The commands on the jobs of the list menu too.
    const TConverterActions& actions = frame().Actions();
    // These three are taken from the action set, as the loop above reaches only actions that have
    // a toolbar button.
    for (const QAction* action : {actions.Pause, actions.Resume, actions.Terminate}) {
        EXPECT_FALSE(action->shortcut().isEmpty()) << action->objectName().toStdString();
    }
    // A key given twice would run neither command.
    QSet<QKeySequence> keys;
    for (const QAction* action : actions.All()) {
        // Commands without a key are left out, or two of them would count as a clash.
        if (!action->shortcut().isEmpty()) {
            EXPECT_FALSE(keys.contains(action->shortcut()))
                << action->shortcut().toString().toStdString();
            keys.insert(action->shortcut());
        }
    }
}

TEST_F(KeyboardTest, TheToggleTipFollowsItsCaption) {
    const auto* pause = frame().findChild<TPictureButton*>("IBtnPauseOrResumeAll");
    ASSERT_NE(pause, nullptr);
    const QString key =
        frame().Actions().PauseOrResumeAll->shortcut().toString(QKeySequence::NativeText);
    // The expected tip is built from the button's present text, so it holds for whichever caption
    // the toggle shows.
    EXPECT_EQ(pause->toolTip(), QStringLiteral("%1 (%2)").arg(pause->text(), key));
}

TEST_F(KeyboardTest, FocusNeverRestsOnADisabledControl) {
    // Two jobs, so that the first has a place to move down to.
    Add(media_->filePath("slow.avi"));
    Add(media_->filePath("slow.avi"));
    frame().SetSetupSource([this]() -> std::optional<TConversionSetup> {
        // The realtime filter slows the encoder to playing speed: the 20 second clip keeps a job
        // busy long enough for the checks.
        return TConversionSetup{
            home_.filePath("out"), ".avi", {{"Video", "-c:v mpeg4"}, {"Pace", "-vf realtime"}}, {}};
    });

    // The button that moved the last job down is disabled then.
    Focus(0);
    auto* down = frame().findChild<TPictureButton*>("IBtnMoveDown");
    ASSERT_NE(down, nullptr);
    frame().UpdateActions();
    down->setFocus();
    QTest::keyClick(down, Qt::Key_Space);
    // The job went from row 0 to row 1 and the current row went with it. Row 1 is the last, so
    // Down has nothing left to do.
    EXPECT_EQ(frame().View().FocusedRow(), 1);
    ExpectUsableFocus("Down on the last job");

    // Convert all disables the output format panel for the run.
    QWidget* folder = frame().findChild<QWidget*>("edOutputFolder");
    ASSERT_NE(folder, nullptr);
    folder->setFocus();
    // Sent to the window while the folder field has the focus: the shortcut has to work from
    // inside the panel that the run then disables.
    QTest::keyClick(form_.get(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return frame().AnyWorkerRunning(); }));
    ExpectUsableFocus("Convert all with the focus in the output format panel");
    // Convert all can only be enabled again after this run is over.
    frame().TerminateAllQuiet();
    ASSERT_TRUE(WaitUntil([this] { return !frame().AnyWorkerRunning(); }));

    // Convert all disables itself.
    Add(media_->filePath("slow.avi"));
    auto* convert = frame().findChild<TPictureButton*>("IBtnConvertAll");
    ASSERT_NE(convert, nullptr);
    frame().UpdateActions();
    ASSERT_TRUE(convert->isEnabled());
    convert->setFocus();
    // Space presses the focused button, so the command starts from the very control it disables.
    QTest::keyClick(convert, Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([this] { return frame().AnyWorkerRunning(); }));
    ExpectUsableFocus("Convert all");

    // Terminate disables itself once the run ended.
    auto* terminate = frame().findChild<TPictureButton*>("IBtnTerminateAll");
    ASSERT_NE(terminate, nullptr);
    // Terminate has to be enabled by the running job before it can take the focus.
    frame().UpdateActions();
    terminate->setFocus();
    // Queued first, because the question comes up during the key press below.
    dialogs_.Answer(QMessageBox::Yes);
    QTest::keyClick(terminate, Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([this] { return !frame().AnyWorkerRunning(); }));
    ExpectUsableFocus("Terminate");
}
