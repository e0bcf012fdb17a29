#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* name;
    TFormPlacement stored;
    QRect expected;
};

TFormPlacement Stored(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                      std::optional<int> height) {
    TFormPlacement placement;
    placement.Left = left;
    placement.Top = top;
    placement.Width = width;
    placement.Height = height;
    return placement;
}

} // namespace

TEST(WindowPlacement, StoredBoundsApplyAndAnUnreachableWindowIsMovedOntoTheNearestScreen) {
    // Two screens side by side; the window is at first 594 x 464 at (10, 20); a title bar of 30.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect current(10, 20, 594, 464);
    const PlacementCase cases[] = {
        {"nothing stored", Stored({}, {}, {}, {}), current},
        {"all stored", Stored(100, 200, 700, 500), QRect(100, 200, 700, 500)},
        {"size only", Stored({}, {}, 800, 600), QRect(10, 20, 800, 600)},
        {"left only", Stored(300, {}, {}, {}), QRect(300, 20, 594, 464)},
        {"on the second screen", Stored(2000, 100, 600, 400), QRect(2000, 100, 600, 400)},
        {"partly off the right edge", Stored(3000, 100, 600, 400), QRect(3000, 100, 600, 400)},
        {"beyond every screen", Stored(5000, 100, 600, 400), QRect(2600, 100, 600, 400)},
        {"above the screens", Stored(100, -500, 600, 400), QRect(100, 0, 600, 400)},
        {"title bar just off the top", Stored(100, -25, 600, 400), QRect(100, 0, 600, 400)},
        {"title bar just off the bottom", Stored(100, 1075, 600, 400), QRect(100, 650, 600, 400)},
        {"left of the screens", Stored(-900, 300, 600, 400), QRect(0, 300, 600, 400)},
        {"below the second screen", Stored(2500, 1500, 600, 400), QRect(2500, 594, 600, 400)},
        {"taller than its screen", Stored(2000, 50, 600, 1200), QRect(2000, 0, 600, 994)},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(PlacedBounds(c.stored, current, screens), c.expected) << c.name;
    }
}

// A desktop scaled by 2 offers half the logical size: a window stored on the unscaled desktop
// comes back whole on it, at least at the window's minimum size.
TEST(WindowPlacement, AScaledDesktopGetsTheWindowWhole) {
    const QList<QRect> scaled{QRect(0, 0, 960, 540)};
    const QSize minimum(512, 412);
    const struct {
        const char* name;
        TFormPlacement stored;
        QRect expected;
    } cases[] = {
        {"bottom right of the full size", Stored(1200, 600, 700, 500), QRect(260, 10, 700, 500)},
        {"as large as the full size", Stored(0, 0, 1900, 1000), QRect(0, 0, 960, 510)},
        {"fits as it was", Stored(40, 30, 600, 450), QRect(40, 30, 600, 450)},
    };
    for (const auto& c : cases) {
        const QRect placed = PlacedBounds(c.stored, QRect(0, 0, 594, 464), scaled, minimum);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_TRUE(scaled.first().contains(
            QRect(placed.topLeft(), placed.size().grownBy(AssumedFrameMargins))))
            << c.name;
    }
    // A screen smaller than the minimum size: the title bar stays on it.
    EXPECT_EQ(PlacedBounds(Stored(300, 300, 600, 450), QRect(), {QRect(0, 0, 400, 300)}, minimum),
              QRect(0, 0, 512, 412));
}

TEST(WindowPlacement, WithoutScreensThePositionStays) {
    EXPECT_EQ(PlacedBounds(Stored(100, 100, 700, 500), QRect(0, 0, 594, 464), {}),
              QRect(100, 100, 700, 500));
}

// What is stored is what is restored: the frame's corner and the client size. A window manager
// that frames the window places the frame at the corner asked for, so the window stays put over
// many restarts, whatever the frame's size.
TEST(WindowPlacement, SaveAndRestoreAreAFixedPointUnderAWindowManager) {
    const QList<QRect> screens{QRect(0, 0, 1280, 1024)};
    for (const QMargins frame :
         {QMargins(0, 0, 0, 0), QMargins(1, 20, 1, 1), QMargins(4, 30, 4, 4)}) {
        QRect client(QPoint(200, 150) + QPoint(frame.left(), frame.top()), QSize(640, 480));
        for (int start = 0; start < 10; ++start) {
            const TFormPlacement stored = StoredPlacement(client.marginsAdded(frame), client);
            const QRect placed = PlacedBounds(stored, QRect(0, 0, 594, 464), screens, {}, frame);
            // The window manager puts the frame's corner there, the client area inside it.
            client = QRect(placed.topLeft() + QPoint(frame.left(), frame.top()), placed.size());
        }
        EXPECT_EQ(client.marginsAdded(frame).topLeft(), QPoint(200, 150));
        EXPECT_EQ(client.size(), QSize(640, 480));
    }
}
