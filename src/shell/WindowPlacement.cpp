#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// The part of the title bar that must be reachable: its height, and how much of it at least.
constexpr int kTitleBarHeight = 30;
constexpr int kReachableWidth = 100;
constexpr int kReachableHeight = 10;
} // namespace

QRect PlacedBounds(const TFormPlacement& placement, const QRect& current,
                   const QList<QRect>& screens) {
    QRect bounds = current;
    if (placement.Width) {
        bounds.setWidth(*placement.Width);
    }
    if (placement.Height) {
        bounds.setHeight(*placement.Height);
    }
    QPoint position = current.topLeft();
    if (placement.Left) {
        position.setX(*placement.Left);
    }
    if (placement.Top) {
        position.setY(*placement.Top);
    }
    const QRect titleBar(position, QSize(bounds.width(), kTitleBarHeight));
    for (const QRect& screen : screens) {
        const QRect reachable = screen.intersected(titleBar);
        if (reachable.width() >= std::min(kReachableWidth, bounds.width()) &&
            reachable.height() >= kReachableHeight) {
            bounds.moveTopLeft(position);
            break;
        }
    }
    return bounds;
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}
