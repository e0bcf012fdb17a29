/*
 * Checks when the end of a run is announced on the desktop and what a click on the announcement
 * does. A recorder takes the notifier's place, so the tests read the texts sent to it and emit its
 * Activated signal themselves.
 */
#include "shell/RunNotice.h"

#include "EventLoopWait.h"
#include "platform/DesktopNotifier.h"
#include "support/XmlLanguage.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Keeps the notices instead of showing them.
class TNoticeRecorder : public TDesktopNotifier {
public:
    void Notify(const QString& title, const QString& body) override {
        Notices << title + " | " + body;
    }
    QStringList Notices;
};

} // namespace

TEST(RunNotice, OneNoticeAtTheEndOfARunWhenTheWindowIsNotActive) {
    ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
    QWidget window;
    TNoticeRecorder recorder;
    TRunNotice notice(&window, &recorder);
    bool active = true;
    // The query holds active by reference, so changing the variable below changes the next answer.
    notice.SetActiveQuery([&active] { return active; });

    notice.OnRunEnded({3, 1});
    EXPECT_TRUE(recorder.Notices.isEmpty()) << "the window shows the result itself";
    active = false;
    notice.OnRunEnded({3, 1});
    notice.OnRunEnded({0, 0}); // a run that had no jobs left
    // One entry from three ended runs: the first came while the window was active, the third was
    // {0, 0}.
    EXPECT_EQ(recorder.Notices, QStringList{"Conversion finished | 3 converted, 1 failed"});

    // Without a notifier (no notification service) nothing happens.
    TRunNotice silent(&window, nullptr);
    silent.SetActiveQuery([] { return false; });
    silent.OnRunEnded({1, 0});
}

TEST(RunNotice, ClickingTheNoticeBringsTheWindowToTheFront) {
    QWidget window;
    QWidget other;
    TNoticeRecorder recorder;
    TRunNotice notice(&window, &recorder);
    window.showMinimized();
    other.show();
    other.activateWindow();
    // Without another active window first, the wait after the click could succeed at once.
    ASSERT_TRUE(WaitUntil([&] { return other.isActiveWindow(); }, 5000));

    emit recorder.Activated();
    EXPECT_TRUE(WaitUntil([&] { return window.isActiveWindow(); }, 5000));
    EXPECT_FALSE(window.isMinimized());
}
