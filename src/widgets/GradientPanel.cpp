#include "GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::SetColors(const QColor& start, const QColor& end) {
    m_start = start;
    m_end = end;
    update();
}

void TGradientPanel::SetOrientation(Qt::Orientation orientation) {
    m_orientation = orientation;
    update();
}

void TGradientPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRectF area = rect();
    const QPointF end = m_orientation == Qt::Vertical ? area.bottomLeft() : area.topRight();
    QLinearGradient gradient(area.topLeft(), end);
    gradient.setColorAt(0.0, m_start);
    gradient.setColorAt(1.0, m_end);
    painter.fillRect(area, gradient);
}
