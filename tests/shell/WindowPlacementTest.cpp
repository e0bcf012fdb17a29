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

TEST(WindowPlacement, StoredBoundsApplyOnlyWhereTheTitleBarIsReachable) {
    // Two screens side by side; the window is at first 594 x 464 at (10, 20).
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect current(10, 20, 594, 464);
    const PlacementCase cases[] = {
        {"nothing stored", Stored({}, {}, {}, {}), current},
        {"all stored", Stored(100, 200, 700, 500), QRect(100, 200, 700, 500)},
        {"size only", Stored({}, {}, 800, 600), QRect(10, 20, 800, 600)},
        {"left only", Stored(300, {}, {}, {}), QRect(300, 20, 594, 464)},
        {"on the second screen", Stored(2000, 100, 600, 400), QRect(2000, 100, 600, 400)},
        {"partly off the right edge", Stored(3000, 100, 600, 400), QRect(3000, 100, 600, 400)},
        {"beyond every screen", Stored(5000, 100, 600, 400), QRect(10, 20, 600, 400)},
        {"above the screens", Stored(100, -500, 600, 400), QRect(10, 20, 600, 400)},
        {"title bar just off the top", Stored(100, -25, 600, 400), QRect(10, 20, 600, 400)},
        {"title bar just off the bottom", Stored(100, 1075, 600, 400), QRect(10, 20, 600, 400)},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(PlacedBounds(c.stored, current, screens), c.expected) << c.name;
    }
}

TEST(WindowPlacement, WithoutScreensThePositionStays) {
    EXPECT_EQ(PlacedBounds(Stored(100, 100, 700, 500), QRect(0, 0, 594, 464), {}),
              QRect(0, 0, 700, 500));
}
