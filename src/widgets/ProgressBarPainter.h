#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// The one way progress is drawn: a bar of 0 to 100 filling the rectangle, in the widget's style,
// with the percentage on it, followed by `extra` (the time left, say) when both fit. A bar that is
// not enabled (a paused or failed job) is drawn with the disabled colours.
void PaintProgressBar(QPainter& painter, const QRect& rect, int percent, bool enabled,
                      const QWidget* widget, const QString& extra = {});
