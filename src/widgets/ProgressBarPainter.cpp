/*
 * Fills a style option by hand and has the widget's style draw it, so no QProgressBar object is
 * needed; without a widget, the application's style and palette serve.
 */
#include "ProgressBarPainter.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWidget>

namespace {

// Room left on each side of the bar's text.
constexpr int kTextMargin = 4;

} // namespace

void PaintProgressBar(QPainter& painter, const QRect& rect, int percent, bool enabled,
                      const QWidget* widget, const QString& extra) {
    QStyleOptionProgressBar bar;
    bar.rect = rect;
    bar.minimum = 0;
    bar.maximum = 100;
    // Clamped before the text is built, so 130 fills the bar and reads 100%.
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
    if (!extra.isEmpty()) {
        const QString longer = bar.text + QStringLiteral(" \u00b7 ") + extra;
        // A 100 pixel wide bar takes the longer text up to 92 pixels; beyond that the percentage
        // stands alone.
        if (bar.fontMetrics.horizontalAdvance(longer) + 2 * kTextMargin <= rect.width()) {
            bar.text = longer;
        }
    }
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style may change the painter's pen, brush or font, so the caller's state is put back
    // afterwards.
    painter.save();
    style->drawControl(QStyle::CE_ProgressBar, &bar, &painter, widget);
    painter.restore();
}
