#pragma once

#include "settings/Settings.h"

#include <QList>
#include <QRect>

// Where the main window goes: the stored bounds over the current ones (position of the frame,
// size of the client area). A stored position is taken only when the window's title bar would
// lie, at least in good part, on one of the screens, so a window never opens out of reach.
QRect PlacedBounds(const TFormPlacement& placement, const QRect& current,
                   const QList<QRect>& screens);

// The available areas of the screens.
QList<QRect> AvailableScreenAreas();
