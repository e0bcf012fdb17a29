/*
 * Follows log lines from Log to the debug window that shows them. The controller makes its form
 * only when a first line arrives in debug mode, and lines travel through the event loop, so the
 * tests wait for a condition or flush posted events before they look. Debug mode is global and is
 * switched off after each test. The remaining cases cover lifetime: the controller or the main
 * window may go first, while lines are still on their way.
 */
#include "widgets/DebugWindow.h"

#include "EventLoopWait.h"
#include "support/DebugLog.h"
#include "widgets/DebugForm.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Provides a shown main window at a known place. After each test the mode goes off and posted
// events are delivered, so leftover lines do not reach the next test.
class DebugWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = std::make_unique<QWidget>();
        main_->setGeometry(40, 50, 640, 300);
        main_->show();
    }
    void TearDown() override {
        SetDebugMode(false);
        QCoreApplication::sendPostedEvents();
    }

    // An empty memo still splits into one empty string, so a count of 1 does not prove that a line
    // has arrived.
    static QStringList Lines(const TDebugWindow& window) {
        return window.Form()->Memo()->toPlainText().split('\n');
    }
    // The log's text without the "[date time] " stamp.
    static QString Text(const QString& line) {
        return QString(line).remove(QRegularExpression(QStringLiteral("^\\[[^]]*\\] ")));
    }

    // Frame of the debug window against the main window: directly below, as wide, same left.
    static void ExpectDocked(const TDebugForm& form, const QWidget& main) {
        const QRect mainFrame = main.frameGeometry();
        const QRect frame = form.frameGeometry();
        EXPECT_EQ(frame.left(), mainFrame.left());
        EXPECT_EQ(frame.width(), mainFrame.width());
        EXPECT_EQ(frame.top(), mainFrame.top() + mainFrame.height());
        EXPECT_EQ(form.height(), TDebugForm::ClientHeight);
    }

    std::unique_ptr<QWidget> main_;
};

TEST_F(DebugWindowTest, WithoutDebugModeNoWindowIsMade) {
    SetDebugMode(false);
    TDebugWindow window(main_.get());
    Log(QStringLiteral("not shown"));
    // Both calls give a wrongly queued line the chance to make a window before its absence is
    // checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Form(), nullptr);
    EXPECT_TRUE(main_->findChildren<TDebugForm*>().isEmpty());
}

TEST_F(DebugWindowTest, FirstLineMakesTheWindowDockedBelowAndItFollowsTheMainWindow) {
    SetDebugMode(true);
    TDebugWindow window(main_.get());
    window.DockDebugWindow(); // nothing to dock yet
    Log(QStringLiteral("first line"));
    ASSERT_TRUE(WaitUntil([&window] { return window.Form() != nullptr; }, 5000));
    TDebugForm& form = *window.Form();
    EXPECT_EQ(form.parentWidget(), main_.get());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Debug Window");
    ExpectDocked(form, *main_);
    // The form can exist before its text is in, so the last line is waited for separately.
    ASSERT_TRUE(WaitUntil([&window] { return !Lines(window).last().isEmpty(); }, 5000));
    EXPECT_EQ(Text(Lines(window).last()), "first line");
    EXPECT_TRUE(Lines(window).last().startsWith('['));

    // The main window changes both place and size, so docking again has to correct left edge,
    // width and top together.
    main_->setGeometry(120, 20, 800, 200);
    window.DockDebugWindow();
    ExpectDocked(form, *main_);

    // A second line goes to the same window.
    Log(QStringLiteral("second line"));
    ASSERT_TRUE(WaitUntil([&window] { return Lines(window).size() == 2; }, 5000));
    EXPECT_EQ(main_->findChildren<TDebugForm*>().size(), 1);
}

TEST_F(DebugWindowTest, LinesFromWorkerThreadsAppearInPostingOrder) {
    SetDebugMode(true);
    TDebugWindow window(main_.get());
    // Being constexpr, Count can be read inside the lambdas without capturing it.
    constexpr int Count = 300;
    // Logged before the worker starts, so it must come first, and worker line i is then found at
    // index i + 1.
    Log(QStringLiteral("ui"));
    RunOnWorker([] {
        for (int i = 0; i < Count; ++i) {
            Log(QStringLiteral("worker %1").arg(i));
        }
    });
    // Waits for all 301 lines, the one from here and 300 from the worker, before comparing their
    // order.
    ASSERT_TRUE(WaitUntil(
        [&window] { return window.Form() != nullptr && Lines(window).size() == Count + 1; },
        10000));
    const QStringList lines = Lines(window);
    EXPECT_EQ(Text(lines[0]), "ui");
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(Text(lines[i + 1]), QStringLiteral("worker %1").arg(i));
    }
}

// Lines still on their way when the window's controller goes are dropped, and later lines no
// longer reach it.
TEST_F(DebugWindowTest, ControllerGoneWithLinesOnTheirWay) {
    SetDebugMode(true);
    // Held by pointer so that the controller can be destroyed in the middle of the test.
    auto window = std::make_unique<TDebugWindow>(main_.get());
    for (int i = 0; i < 50; ++i) {
        Log(QStringLiteral("pending %1").arg(i));
    }
    // No events are processed between logging and this reset, so the lines have not been shown
    // yet.
    window.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(main_->findChildren<TDebugForm*>().isEmpty());
}

// The window belongs to the main window: it goes with it, and lines after that are dropped.
TEST_F(DebugWindowTest, MainWindowGoneTakesTheWindowAlong) {
    SetDebugMode(true);
    TDebugWindow window(main_.get());
    Log(QStringLiteral("one"));
    ASSERT_TRUE(WaitUntil([&window] { return window.Form() != nullptr; }, 5000));
    // Deleting the main window deletes the form as its child, and the controller has to notice, as
    // Form() must give null and not a stale pointer.
    main_.reset();
    EXPECT_EQ(window.Form(), nullptr);
    Log(QStringLiteral("two"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.Form(), nullptr);
    // Docking has to do nothing now that both windows are gone.
    window.DockDebugWindow();
}

} // namespace
