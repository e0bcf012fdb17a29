#include "ProgressBarPainter.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWidget>

void PaintProgressBar(QPainter& painter, const QRect& rect, int percent, bool enabled,
                      const QWidget* widget) {
    QStyleOptionProgressBar bar;
    bar.rect = rect;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = qBound(0, percent, 100);
    bar.text = QStringLiteral("%1%").arg(bar.progress);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = QStyle::State_Horizontal;
    bar.palette = widget != nullptr ? widget->palette() : QApplication::palette();
    if (enabled) {
        bar.state |= QStyle::State_Enabled;
        bar.palette.setCurrentColorGroup(QPalette::Active);
    } else {
        bar.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    if (widget != nullptr) {
        bar.fontMetrics = widget->fontMetrics();
    }
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    painter.save();
    style->drawControl(QStyle::CE_ProgressBar, &bar, &painter, widget);
    painter.restore();
}
