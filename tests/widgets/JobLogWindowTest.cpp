/*
 * Tests a window that shows the log of one job from a job list model: its text, how it follows new
 * output, searching and saving. Tests write to the model and never to the window, which takes the
 * text over later; they therefore wait for it to appear or call Refresh before they look. File
 * choices and message boxes go through a scripted dialogs object that supplies the answers and
 * records what was asked. The window deletes itself when closed, so the fixture holds it by a
 * guarded pointer.
 */
#include "widgets/JobLogWindow.h"

#include "EventLoopWait.h"
#include "ScriptedDialogs.h"

#include "joblist/JobListModel.h"
#include "support/XmlLanguage.h"
#include "widgets/FindBar.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// The window is given the model and the dialogs object, so it has to go before them. TearDown sees
// to that, since the members are destroyed only afterwards.
class JobLogWindowTest : public ::testing::Test {
protected:
    // The window's texts come from the shared language object, so that has to be loaded before a
    // test opens the window.
    void SetUp() override {
        ASSERT_TRUE(XMLLanguage().LoadLanguage(QStringLiteral("English")));
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = QStringLiteral("/clips/clip.mkv");
        job_ = jobs_.AddRecordToList(std::move(record));
    }

    // The window over the job, shown; deleted at the end of the test unless closed before.
    TJobLogWindow& Open() {
        window_ = new TJobLogWindow(jobs_, job_, dialogs_);
        window_->show();
        // An ASSERT cannot be used here because it returns without a value, and this function
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return *window_;
    }
    // The guarded pointer is null once the window has deleted itself, and deleting null does
    // nothing.
    void TearDown() override { delete window_.data(); }

    // This and Selected need a window that is still open, as neither checks the pointer.
    QString Shown() const { return window_->TextView()->toPlainText(); }
    // Qt gives line breaks within a selection as the character U+2029, not as a newline.
    QString Selected() const { return window_->TextView()->textCursor().selectedText(); }
    void AddLines(int count, const QString& word) {
        QString text;
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("%1 line %2\r\n").arg(word).arg(i);
        }
        jobs_.AddJobLogText(job_, text);
    }

    TJobListModel jobs_;
    TJobHandle job_ = 0;
    TScriptedDialogs dialogs_;
    QPointer<TJobLogWindow> window_;
    QTemporaryDir dir_;
};

} // namespace

TEST_F(JobLogWindowTest, ShowsTheLogReadOnlyInAFixedFontAndSaysWhenThereIsNone) {
    TJobLogWindow& window = Open();
    EXPECT_EQ(window.windowTitle(), "Log of clip.mkv");
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(window.TextView()->placeholderText(), "This job has not run yet.");
    EXPECT_TRUE(window.TextView()->isReadOnly());
    EXPECT_TRUE(window.TextView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    const QFontMetrics letters(window.TextView()->font());
    // Four narrow and four wide letters take the same width only in a fixed-pitch font.
    EXPECT_EQ(letters.horizontalAdvance("iiii"), letters.horizontalAdvance("WWWW"))
        << "a fixed-pitch font";
    EXPECT_EQ(window.SaveButton()->text(), "&Save as...");
    EXPECT_EQ(window.CloseButton()->text(), "Close");

    // The last argument contains a space, so the shown command line has to put it in quotes.
    jobs_.AddJobLogCommand(job_, "ffmpeg", {"-i", "/clips/clip.mkv", "out file.mp4"});
    // Progress lines end with a carriage return alone: each is a line of its own.
    jobs_.AddJobLogText(job_, "frame=1\rframe=2\rError while decoding\r\n");
    ASSERT_TRUE(WaitUntil([this] { return Shown().contains("Error while decoding"); }));
    EXPECT_EQ(Shown(), "$ ffmpeg -i /clips/clip.mkv 'out file.mp4'\nframe=1\nframe=2\n"
                       "Error while decoding\n");

    // A new start clears the log: the note is back.
    jobs_.ClearJobLog(job_);
    ASSERT_TRUE(WaitUntil([this] { return Shown().isEmpty(); }));

    // A removed row leaves the text last shown.
    AddLines(2, "kept");
    // Brings the lines into the window while the job still exists; the refresh after the removal
    // must then leave them alone.
    window.Refresh();
    // The callback answers yes to the question put before a removal.
    jobs_.RemoveSelected({0}, [](const QString&) { return true; });
    window.Refresh();
    EXPECT_TRUE(Shown().contains("kept line 1"));

    window.CloseButton()->click();
    // The deletion happens in the event loop, so the test waits for the guarded pointer to become
    // null.
    EXPECT_TRUE(WaitUntil([this] { return window_.isNull(); })) << "deletes itself when closed";
}

TEST_F(JobLogWindowTest, FollowsTheGrowingLogKeepingTheReadersPlaceAndSelection) {
    // The log has to be longer than the window, or there would be no scroll range to test with.
    AddLines(200, "first");
    TJobLogWindow& window = Open();
    QScrollBar* bar = window.TextView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    // At the end: the end is followed.
    bar->setValue(bar->maximum());
    AddLines(50, "second");
    ASSERT_TRUE(WaitUntil([this] { return Shown().contains("second line 49"); }));
    // The maximum has grown with the new lines, so the bar must have moved along with it.
    EXPECT_EQ(bar->value(), bar->maximum());

    // Scrolled up with a selection: both stay while more comes.
    QTextCursor cursor = window.TextView()->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(16, QTextCursor::KeepAnchor);
    window.TextView()->setTextCursor(cursor);
    const QString selected = Selected();
    ASSERT_EQ(selected, "line 0\u2029fir");
    // Set after the cursor, because setting a text cursor can scroll the view to it.
    bar->setValue(3);
    AddLines(50, "third");
    ASSERT_TRUE(WaitUntil([this] { return Shown().contains("third line 49"); }));
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(Selected(), selected);
    // Makes sure that 3 is not simply the end of the range, where following would look the same.
    EXPECT_LT(bar->value(), bar->maximum());
}

TEST_F(JobLogWindowTest, FindsForwardBackwardRoundTheEndAndSaysWhenNothingIsFound) {
    // The places expected below follow from this text: "alpha" starts at 0, "beta" at 6, "ALPHA"
    // at 11 and "gamma" at 17.
    jobs_.AddJobLogText(job_, "alpha\nbeta\nALPHA\ngamma\n");
    TJobLogWindow& window = Open();
    TFindBar& bar = *window.FindBar();
    EXPECT_TRUE(bar.isHidden());

    // The key goes to the text view, which has to let the window open the bar and move the focus
    // into its field.
    QTest::keyClick(window.TextView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.Field()->hasFocus());

    // The start of the selection, not the cursor's own position, which may be at either end of it.
    const auto position = [&window] { return window.TextView()->textCursor().selectionStart(); };
    // Typing finds as it goes; Enter goes on, Shift+Enter goes back; case does not matter.
    QTest::keyClicks(bar.Field(), "alp");
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(Selected(), "alp");
    QTest::keyClicks(bar.Field(), "ha");
    EXPECT_EQ(position(), 0) << "the place found so far stays while it matches";
    QTest::keyClick(bar.Field(), Qt::Key_Return);
    EXPECT_EQ(position(), 11);
    EXPECT_EQ(Selected(), "ALPHA");
    QTest::keyClick(bar.Field(), Qt::Key_Return);
    EXPECT_EQ(position(), 0) << "round the end";
    QTest::keyClick(bar.Field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(position(), 11) << "back round the start";
    bar.PreviousButton()->click();
    EXPECT_EQ(position(), 0);
    EXPECT_FALSE(bar.NotFoundShown());

    // The field now holds "alphax", which occurs nowhere in the log.
    QTest::keyClicks(bar.Field(), "x");
    EXPECT_TRUE(bar.NotFoundShown());
    EXPECT_EQ(Selected(), "alpha") << "the last place found stays selected";
    // There is only one "gamma", so the expected place is 17 whether or not setting the text has
    // already found it: a further search goes round the end and back to it.
    bar.Field()->setText("gamma");
    bar.NextButton()->click();
    EXPECT_FALSE(bar.NotFoundShown());
    EXPECT_EQ(position(), 17);

    QTest::keyClick(bar.Field(), Qt::Key_Escape);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(window.isVisible()) << "Escape closes the bar, not the window";
    EXPECT_TRUE(window.TextView()->hasFocus());
}

TEST_F(JobLogWindowTest, SavesTheLogOrSaysWhyNotWithoutHarmingTheTarget) {
    jobs_.AddJobLogCommand(job_, "ffmpeg", {"-i", "/clips/clip.mkv"});
    jobs_.AddJobLogText(job_, "done\r\n");
    TJobLogWindow& window = Open();

    const QString target = dir_.filePath("saved.log");
    // Lays down the answer for the next file question. SaveAs further down runs without a new
    // answer, which stands for a cancelled dialog.
    dialogs_.ChooseFiles({target});
    window.SaveButton()->click();
    ASSERT_EQ(dialogs_.FileAsks().size(), 1);
    const TScriptedDialogs::TFileAsk& ask = dialogs_.FileAsks()[0];
    EXPECT_EQ(ask.Kind, TScriptedDialogs::TFileAsk::Save);
    // The folder handed to the dialog also carries the suggested file name, made from the clip's
    // name and ".log".
    EXPECT_TRUE(ask.Folder.endsWith("/clip.mkv.log")) << ask.Folder.toStdString();
    EXPECT_EQ(ask.DefaultSuffix, "log");
    EXPECT_TRUE(ask.Filter.startsWith("Log file (*.log *.txt)")) << ask.Filter.toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The job wrote a carriage return and a line feed; the file gets the text as shown, with a
    // line feed alone.
    EXPECT_EQ(saved.readAll(), "$ ffmpeg -i /clips/clip.mkv\ndone\n");
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());

    // Cancelled: nothing happens.
    EXPECT_FALSE(window.SaveAs());
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());

    // A folder where the file should go, and a path below a file: refused with the reason, and
    // the folder stays.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.log"));
    // An empty ordinary file; "file/x.log" then names a path whose parent is not a folder, so it
    // cannot be created.
    QFile blocker(dir_.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& refused : {dir_.filePath("folder.log"), dir_.filePath("file/x.log")}) {
        SCOPED_TRACE(refused.toStdString());
        dialogs_.ChooseFiles({refused});
        EXPECT_FALSE(window.SaveAs());
        ASSERT_FALSE(dialogs_.Boxes().isEmpty());
        EXPECT_EQ(dialogs_.Boxes().last().Type, QMessageBox::Critical);
        EXPECT_TRUE(dialogs_.Boxes().last().Text.startsWith("'" + refused + "' cannot be saved: "))
            << dialogs_.Boxes().last().Text.toStdString();
    }
    // After both refusals the folder is still a folder and the file still empty, so neither
    // attempt left anything behind.
    EXPECT_TRUE(QFileInfo(dir_.filePath("folder.log")).isDir());
    EXPECT_EQ(QFileInfo(dir_.filePath("file")).size(), 0);
}
