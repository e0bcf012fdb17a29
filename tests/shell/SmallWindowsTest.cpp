/*
 * Checks the error and progress windows: their sizes and texts, how they take odd input, and how
 * the user gets out of them. The fixture loads the English texts once per test, and the tests that
 * look at wording pass them to the form with ApplyTexts. Keys and clicks are sent straight to the
 * widgets. The error window is driven by timers that fire inside exec(), while the progress window
 * is only shown and then called directly.
 */
#include "shell/ProgressForm.h"
#include "shell/ShowErrorForm.h"

#include "support/XmlLanguage.h"
#include "widgets/GradientPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace {

class SmallWindowsTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test compares texts against
    // a language that did not load.
    void SetUp() override { ASSERT_TRUE(english_.LoadLanguage(QStringLiteral("English"))); }

    // Every child control lies inside the window and shows its text whole.
    static void ExpectNothingClipped(const QWidget& window) {
        // findChildren goes down through nested widgets too, which is why each position is mapped
        // to the window's coordinates before it is compared with the window's rectangle.
        for (const QWidget* child : window.findChildren<QWidget*>()) {
            // isVisibleTo asks whether the child would show if the window did. This keeps the
            // check working after exec() has returned and the window is hidden again; isVisible()
            // would then skip every child.
            if (!child->isVisibleTo(&window)) {
                continue;
            }
            const QRect inWindow(child->mapTo(&window, QPoint(0, 0)), child->size());
            EXPECT_TRUE(window.rect().contains(inWindow)) << child->objectName().toStdString();
            if (const auto* button = qobject_cast<const QPushButton*>(child)) {
                // The button's width must hold at least its text in its own font; a label cut
                // short by a longer translation or a wider font fails here.
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                    << button->objectName().toStdString();
            }
        }
    }

    // The macro must expand to a string literal, because it is joined to "/Lang" at compile time.
    TXMLLanguage english_{QStringLiteral(QUORELL_APP_DIR "/Lang")};
};

TEST_F(SmallWindowsTest, ErrorWindowShowsTheTextInTheLanguagesWords) {
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    TShowErrorForm form(&owner);
    form.ApplyTexts(english_);
    form.SetColors(QColor(ConverterColors::GradientStart), QColor(ConverterColors::GradientEnd));
    EXPECT_EQ(form.windowTitle(), "Error");
    EXPECT_EQ(form.OkButton()->text(), "OK");
    EXPECT_EQ(form.size(), QSize(472, 110));
    EXPECT_EQ(form.Memo()->size(), QSize(369, 78));
    EXPECT_EQ(form.Image()->size(), QSize(87, 78));
    EXPECT_TRUE(form.Memo()->isReadOnly());
    EXPECT_TRUE(form.OkButton()->isDefault());
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";

    // The text carries a line break and a tag, so reading it back unchanged shows that neither is
    // interpreted or lost.
    const QString text = QStringLiteral("Conversion failed:\nline two <b>not bold</b>");
    form.SetErrorText(text);
    EXPECT_EQ(form.ErrorText(), text);

    // Shown modally, Enter takes the OK button.
    QTimer::singleShot(0, &form, [&form] {
        // exec() blocks in its own event loop, so the key press has to be queued beforehand; the
        // zero timer fires once that loop runs. If the key did not close the window, exec() would
        // not return.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form.OkButton(), &enter);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    ExpectNothingClipped(form);
}

TEST_F(SmallWindowsTest, EmptyErrorTextStillShowsTheWindowWithAnEmptyBox) {
    QWidget owner;
    owner.setGeometry(200, 150, 640, 480);
    owner.show();
    TShowErrorForm form(&owner);
    form.ApplyTexts(english_);
    form.SetErrorText(QString());
    // Visibility is noted while the loop runs, since the window is hidden again by the time exec()
    // returns.
    bool shown = false;
    QTimer::singleShot(0, &form, [&form, &shown] {
        shown = form.isVisible();
        form.OkButton()->click();
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(form.Memo()->toPlainText().isEmpty());
    // Centred on its owner.
    EXPECT_LE((form.geometry().center() - owner.geometry().center()).manhattanLength(), 2);
}

TEST_F(SmallWindowsTest, ProgressWindowShowsPositionAndStatus) {
    TProgressForm form;
    form.ApplyTexts(english_);
    EXPECT_EQ(form.CancelButton()->text(), "Cancel");
    EXPECT_EQ(form.size(), QSize(339, 54));
    EXPECT_EQ(form.ProgressBar()->width(), 233);
    form.show();
    ExpectNothingClipped(form);

    // Position is what goes in, Kept is what must be read back from the form and from the bar.
    struct TCase {
        double Position;
        double Kept;
    };
    // Values outside 0 to 100 are clamped, so -3 gives 0 and 250 gives 100, and NaN, which no
    // comparison would clamp reliably, counts as 0.
    for (const TCase c : {TCase{0, 0},
                          {42.5, 42.5},
                          {100, 100},
                          {-3, 0},
                          {250, 100},
                          {std::numeric_limits<double>::quiet_NaN(), 0}}) {
        form.SetPosition(c.Position);
        EXPECT_DOUBLE_EQ(form.Position(), c.Kept) << c.Position;
        const QProgressBar& bar = *form.ProgressBar();
        // The bar's integer value is turned back into a percentage of its range, so the test does
        // not depend on the range chosen. 42.5 comes out exactly only if the range is finer than
        // whole percents: 425 of 0 to 1000 would do, 42 of 0 to 100 would not.
        EXPECT_DOUBLE_EQ(100.0 * (bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum()),
                         c.Kept);
    }

    form.SetStatus(QStringLiteral("clip.avi"));
    EXPECT_EQ(form.StatusLabel()->text(), "clip.avi");
    // A long path is shortened on screen, never cut at the label's edge; the whole is kept.
    const QString path = "/home/user/Videos/" + QString(60, 'a') + "/holiday.avi";
    // The path is 90 characters long, 60 of them in one folder name. The shortened label must
    // still end in the file name, and the full path stays available through Status() and the
    // tooltip.
    form.SetStatus(path);
    EXPECT_EQ(form.Status(), path);
    const QLabel& label = *form.StatusLabel();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.width());
    EXPECT_TRUE(label.text().endsWith("holiday.avi"));
    EXPECT_EQ(label.toolTip(), path);
}

// Every way of cancelling marks the window cancelled and leaves it on screen.
TEST_F(SmallWindowsTest, ProgressWindowCancelsByButtonEscapeEnterAndCloseBox) {
    // Each way pairs a name, printed when a check fails, with the action that cancels the form it
    // is given.
    const std::pair<const char*, std::function<void(TProgressForm&)>> ways[] = {
        {"button", [](TProgressForm& form) { form.CancelButton()->click(); }},
        {"escape",
         [](TProgressForm& form) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&form, &key);
         }},
        {"enter",
         [](TProgressForm& form) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(&form, &key);
         }},
        {"close box", [](TProgressForm& form) { form.close(); }},
    };
    // Every way gets a fresh form, because Cancelled() stays set once a form has been cancelled.
    for (const auto& [name, cancel] : ways) {
        QWidget owner;
        TProgressForm form(&owner);
        int signalled = 0;
        QObject::connect(&form, &TProgressForm::CancelRequested, [&signalled] { ++signalled; });
        form.show();
        EXPECT_FALSE(form.Cancelled()) << name;
        cancel(form);
        EXPECT_TRUE(form.Cancelled()) << name;
        EXPECT_EQ(form.result(), QDialog::Rejected) << name;
        EXPECT_TRUE(form.isVisible()) << name;
        // The signal comes once per form: the second cancel below must leave the count at 1, so a
        // receiver need not guard against repeats.
        EXPECT_EQ(signalled, 1) << name;
        // Cancelling again changes nothing.
        cancel(form);
        EXPECT_TRUE(form.isVisible()) << name;
        EXPECT_EQ(signalled, 1) << name;
    }
}

TEST_F(SmallWindowsTest, ProgressWindowWithCancelDisabledIgnoresKeysButNotTheCloseBox) {
    TProgressForm form;
    form.SetCancelEnabled(false);
    form.show();
    // Key_Return is the main key and Key_Enter the one on the keypad; they are different codes, so
    // both are tried.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&form, &press);
    }
    EXPECT_FALSE(form.Cancelled());
    // Disabling cancel covers the button and the keys only. Closing still counts as a request to
    // cancel, and as with the other ways the window stays up.
    form.close();
    EXPECT_TRUE(form.Cancelled());
    EXPECT_TRUE(form.isVisible());
}

} // namespace
