#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

class QColor;
class QPainter;
class QRectF;

// The program's pictures. Each is taken from the desktop's icon theme when the theme has it, and
// otherwise drawn here; none is read from a file.
namespace Pictures {

// A shaded disc of the colour inside the area: the ground of the round signs and buttons.
// The disc's own rectangle.
QRectF DrawShadedDisc(QPainter& painter, const QRectF& area, const QColor& colour);

// The icon of the program's windows.
QIcon ApplicationIcon();

// The mark of the error window: an error sign centred in a picture of the given size.
QPixmap ErrorPicture(const QSize& size);

// The sign of an error as an icon (theme "dialog-error", else drawn).
QIcon ErrorIcon();

// The sign of a piece of information (theme "dialog-information", else drawn).
QIcon InformationIcon();

// The sign to play a finished file (theme "media-playback-start", else drawn).
QIcon PlayIcon();

// The faded mark drawn in the corner of an empty job list, the given length a side.
QPixmap ListBackgroundPicture(int side);

// Variants of a picture for picture buttons: a lighter one for the button under the mouse, and a
// faded grey one for a disabled button.
QPixmap HotPicture(const QPixmap& picture);
QPixmap DisabledPicture(const QPixmap& picture);

} // namespace Pictures
