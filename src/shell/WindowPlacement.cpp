#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// The part of the title bar that must be reachable: its height, and how much of it at least.
constexpr int kTitleBarHeight = 30;
constexpr int kReachableWidth = 100;
constexpr int kReachableHeight = 10;

qint64 Area(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// The window's outer rectangle: the client size with the frame around it, from the frame's corner.
QRect Outer(const QPoint& corner, const QSize& client, const QMargins& frame) {
    return {corner, client.grownBy(frame)};
}

QRect TitleBar(const QRect& outer, const QMargins& frame) {
    return {outer.topLeft(), QSize(outer.width(), std::max(frame.top(), kTitleBarHeight))};
}

bool Reachable(const QRect& titleBar, const QList<QRect>& screens) {
    return std::any_of(screens.begin(), screens.end(), [&titleBar](const QRect& screen) {
        const QRect reachable = screen.intersected(titleBar);
        return reachable.width() >= std::min(kReachableWidth, titleBar.width()) &&
               reachable.height() >= kReachableHeight;
    });
}

// The screen the window belongs on: the one that holds most of its title bar, else most of the
// window, else the one nearest to it.
QRect HomeScreen(const QRect& outer, const QRect& titleBar, const QList<QRect>& screens) {
    const auto distance = [&outer](const QRect& screen) {
        const QPoint apart = screen.center() - outer.center();
        return qint64(apart.x()) * apart.x() + qint64(apart.y()) * apart.y();
    };
    const auto better = [&](const QRect& a, const QRect& b) {
        const qint64 titleA = Area(a.intersected(titleBar));
        const qint64 titleB = Area(b.intersected(titleBar));
        if (titleA != titleB) {
            return titleA > titleB;
        }
        const qint64 windowA = Area(a.intersected(outer));
        const qint64 windowB = Area(b.intersected(outer));
        if (windowA != windowB) {
            return windowA > windowB;
        }
        return distance(a) < distance(b);
    };
    return *std::min_element(screens.begin(), screens.end(), better);
}

} // namespace

TFormPlacement StoredPlacement(const QRect& frame, const QRect& client) {
    TFormPlacement placement;
    placement.Left = frame.left();
    placement.Top = frame.top();
    placement.Width = client.width();
    placement.Height = client.height();
    return placement;
}

QRect PlacedBounds(const TFormPlacement& placement, const QRect& current,
                   const QList<QRect>& screens, const QSize& minimum, const QMargins& frame) {
    QSize size = current.size();
    if (placement.Width) {
        size.setWidth(*placement.Width);
    }
    if (placement.Height) {
        size.setHeight(*placement.Height);
    }
    size = size.expandedTo(minimum);
    QPoint corner = current.topLeft();
    if (placement.Left) {
        corner.setX(*placement.Left);
    }
    if (placement.Top) {
        corner.setY(*placement.Top);
    }
    if (screens.isEmpty()) {
        return {corner, size};
    }

    QRect outer = Outer(corner, size, frame);
    const QRect screen = HomeScreen(outer, TitleBar(outer, frame), screens);
    const QSize fitting = size.boundedTo(screen.size().shrunkBy(frame)).expandedTo(minimum);
    const bool shrunk = fitting != size;
    size = fitting;
    outer = Outer(corner, size, frame);
    if (shrunk || !Reachable(TitleBar(outer, frame), screens)) {
        // Wholly on the screen; a window larger than it keeps its title bar on it.
        outer.moveLeft(
            std::max(screen.left(), std::min(outer.left(), screen.right() + 1 - outer.width())));
        outer.moveTop(
            std::max(screen.top(), std::min(outer.top(), screen.bottom() + 1 - outer.height())));
    }
    return {outer.topLeft(), size};
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}
