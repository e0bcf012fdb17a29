#pragma once

#include "settings/Settings.h"

#include <QList>
#include <QMargins>
#include <QRect>

// Where the main window goes between runs. Its place is stored as the top-left corner of its frame
// (the window's edge as the user sees it) and the size of its client area, and restored the same
// way: the frame goes back to the stored corner, so ten restarts leave the window where it was.

// What the window manager's frame adds around the client area, as far as is known before the
// window is shown: a title bar.
inline constexpr QMargins AssumedFrameMargins{0, 30, 0, 0};

// The placement to store for a window that is not maximised, from its frame and client geometry.
TFormPlacement StoredPlacement(const QRect& frame, const QRect& client);

// The frame's top-left corner and the client size to apply: the stored values over the current
// ones. A window whose title bar would lie off every screen is moved onto the screen nearest to
// it, and one larger than its screen is shrunk to fit (never below the minimum size) and moved
// wholly onto it, so a window never opens out of reach, also when the screens changed or are
// scaled since it was stored.
QRect PlacedBounds(const TFormPlacement& placement, const QRect& current,
                   const QList<QRect>& screens, const QSize& minimum = {},
                   const QMargins& frame = AssumedFrameMargins);

// The available areas of the screens.
QList<QRect> AvailableScreenAreas();
