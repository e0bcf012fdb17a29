/*
 * Tests the small drawn widgets by painting them and reading single pixels back: the gradient
 * panel, the picture button, the hint balloon and the ready-made pictures. Plain coloured squares
 * stand in for button pictures, so one pixel tells which picture is shown. State changes are made
 * by setting attributes or sending events directly, without moving the real mouse.
 */
#include "widgets/GradientPanel.h"
#include "widgets/HintBalloon.h"
#include "widgets/PictureButton.h"
#include "widgets/Pictures.h"

#include "EventLoopWait.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QPixmap Solid(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

// grab() paints the widget into a pixmap, so this also works for a widget that was never shown.
// Only the row is chosen; the column is the middle one.
QColor CentreColour(QWidget& widget, int y) {
    return widget.grab().toImage().pixelColor(widget.width() / 2, y);
}

TEST(GradientPanel, RunsFromStartToEndInItsDirection) {
    TGradientPanel panel;
    panel.resize(60, 40);
    panel.SetColors(Qt::black, Qt::white);
    QImage image = panel.grab().toImage();
    // The limits are loose because the end rows need not have the pure colours: over 40 rows from
    // black to white, one step is already about 6 levels of lightness.
    EXPECT_LT(image.pixelColor(30, 0).lightness(), 15) << "top is the start colour";
    EXPECT_GT(image.pixelColor(30, 39).lightness(), 240) << "bottom is the end colour";
    EXPECT_LT(image.pixelColor(0, 10).lightness(), image.pixelColor(0, 30).lightness());
    EXPECT_EQ(image.pixelColor(0, 20), image.pixelColor(59, 20)) << "no change across";

    panel.SetOrientation(Qt::Horizontal);
    image = panel.grab().toImage();
    EXPECT_LT(image.pixelColor(5, 20).lightness(), image.pixelColor(55, 20).lightness());
    EXPECT_EQ(image.pixelColor(30, 0), image.pixelColor(30, 39)) << "no change down";
}

TEST(GradientPanel, DefaultsToTheConverterColours) {
    TGradientPanel panel;
    EXPECT_EQ(panel.StartColor(), QColor(129, 169, 226));
    EXPECT_EQ(panel.EndColor(), QColor(207, 226, 250));
    // The panel ends in the window's background colour, so a change to one of them has to be made
    // to the other.
    EXPECT_EQ(QColor(ConverterColors::WindowBackground), QColor(207, 226, 250));
}

class PictureButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three different colours, so that Shown() identifies the state from one pixel.
        button_.SetPictures(Solid(Qt::red), Solid(Qt::green), Solid(Qt::blue));
        button_.setText(QStringLiteral("Convert"));
        button_.resize(button_.sizeHint());
    }
    // The colour in the middle of the picture.
    QColor Shown() { return CentreColour(button_, 12); }

    TPictureButton button_;
};

TEST_F(PictureButtonTest, ShowsThePictureOfItsState) {
    EXPECT_EQ(button_.PictureState(), TPictureButton::TPictureState::Normal);
    EXPECT_EQ(Shown(), QColor(Qt::red));

    // Qt sets this attribute when the mouse enters a widget; setting it by hand gives the hot
    // state without a pointer.
    button_.setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(button_.PictureState(), TPictureButton::TPictureState::Hot);
    EXPECT_EQ(Shown(), QColor(Qt::green));

    // The button still counts as under the mouse, so this also shows that disabled takes
    // precedence over hot.
    button_.setEnabled(false);
    EXPECT_EQ(button_.PictureState(), TPictureButton::TPictureState::Disabled);
    EXPECT_EQ(Shown(), QColor(Qt::blue));
}

TEST_F(PictureButtonTest, MadePicturesDifferFromTheNormalOne) {
    // Only the normal picture is given, which leaves the button to make the other two: a lighter
    // one for hot and a grey one, with saturation 0, for disabled.
    button_.SetPictures(Solid(QColor(40, 80, 160)));
    const QImage normal = button_.Picture(TPictureButton::TPictureState::Normal).toImage();
    const QImage hot = button_.Picture(TPictureButton::TPictureState::Hot).toImage();
    const QImage disabled = button_.Picture(TPictureButton::TPictureState::Disabled).toImage();
    EXPECT_GT(hot.pixelColor(8, 8).lightness(), normal.pixelColor(8, 8).lightness());
    EXPECT_EQ(disabled.pixelColor(8, 8).saturation(), 0);
}

TEST_F(PictureButtonTest, FollowsItsActionAndTriggersIt) {
    QAction action(QStringLiteral("Add files"));
    action.setToolTip(QStringLiteral("Adds files"));
    QSignalSpy triggered(&action, &QAction::triggered);
    button_.SetAction(&action);
    EXPECT_EQ(button_.text(), "Add files");
    EXPECT_EQ(button_.toolTip(), "Adds files");

    button_.click();
    EXPECT_EQ(triggered.count(), 1);
    // Space on the focused button clicks it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // A Qt button goes down on the press and clicks on the release, so both events are needed.
    // They are sent straight to the button, whatever has the focus.
    QApplication::sendEvent(&button_, &press);
    QApplication::sendEvent(&button_, &release);
    EXPECT_EQ(triggered.count(), 2);

    action.setEnabled(false);
    EXPECT_FALSE(button_.isEnabled());
    EXPECT_EQ(Shown(), QColor(Qt::blue));
    // click() does nothing on a disabled button, so the count stays at 2.
    button_.click();
    EXPECT_EQ(triggered.count(), 2);

    // Unbound, the button no longer follows nor triggers the action.
    button_.SetAction(nullptr);
    action.setEnabled(true);
    // Enabled by hand, as otherwise the click below would be ignored anyway and prove nothing
    // about the action.
    button_.setEnabled(true);
    action.setText(QStringLiteral("Other"));
    button_.click();
    EXPECT_EQ(triggered.count(), 2);
    EXPECT_EQ(button_.text(), "Add files");
}

TEST(HintBalloon, PointsAtItsTargetAndHidesOnClickOrTime) {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    THintBalloon balloon(&window);
    // With the time 0 the balloon has to wait for the click below; the second call gives 50 and
    // lets time hide it.
    balloon.ShowBalloon(QStringLiteral("Title"), QStringLiteral("Some text"), &window, 0);
    ASSERT_TRUE(balloon.isVisible());
    EXPECT_TRUE(balloon.isWindow());
    // For a widget the tip is the middle of its bottom edge: x = 300 / 2 = 150 and y = 200 in
    // window coordinates.
    const QPoint tip = window.mapToGlobal(QPoint(150, 200));
    EXPECT_EQ(balloon.TipPoint(), tip);
    // The balloon starts at the point (tail on top) and covers it horizontally.
    EXPECT_EQ(balloon.geometry().top(), tip.y());
    EXPECT_LE(balloon.geometry().left(), tip.x());
    EXPECT_GE(balloon.geometry().right(), tip.x());

    QMouseEvent click(QEvent::MouseButtonPress, QPointF(20, 30), QPointF(20, 30), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&balloon, &click);
    EXPECT_FALSE(balloon.isVisible());

    // This call takes a screen point instead of a widget, and shows the same balloon again after
    // it was hidden.
    balloon.ShowBalloon(QStringLiteral("Title"), QStringLiteral("Gone soon"), tip, 50);
    EXPECT_TRUE(balloon.isVisible());
    // Ends as soon as the balloon is gone; the 5000 is only the upper limit for a slow machine.
    EXPECT_TRUE(WaitUntil([&balloon] { return !balloon.isVisible(); }, 5000));
}

TEST(HintBalloon, StaysOnTheScreenNearItsEdges) {
    THintBalloon balloon;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString text = QStringLiteral("A longer text that has to wrap over a few lines of the "
                                        "balloon because it is wider than the balloon may be.");
    // At the bottom corners there is no room below the point, and at the left or right edge none
    // beside it, so the balloon must be moved in both directions to fit.
    for (const QPoint& point : {screen.bottomRight(), screen.topLeft(), screen.bottomLeft()}) {
        balloon.ShowBalloon(QStringLiteral("Edge"), text, point, 0);
        EXPECT_TRUE(screen.contains(balloon.geometry())) << point.x() << "," << point.y();
    }
}

TEST(Pictures, DrawnPicturesAreNotEmpty) {
    const QImage error = Pictures::ErrorPicture(QSize(87, 78)).toImage();
    EXPECT_EQ(error.size(), QSize(87, 78));
    // (43, 39) is the centre of 87 x 78. It must be painted, while the corner stays fully
    // transparent.
    EXPECT_GT(error.pixelColor(43, 39).alpha(), 0) << "the sign sits in the middle";
    EXPECT_EQ(error.pixelColor(0, 0).alpha(), 0);
    EXPECT_FALSE(Pictures::ApplicationIcon().pixmap(32, 32).isNull());
    EXPECT_FALSE(Pictures::InformationIcon().pixmap(16, 16).isNull());
}

} // namespace
