#include "GradientPanel.h"

#include "TextContrast.h"

#include <QLinearGradient>
#include <QPainter>

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateTextColours();
}

void TGradientPanel::SetColors(const QColor& start, const QColor& end) {
    m_start = start;
    m_end = end;
    UpdateTextColours();
    update();
}

void TGradientPanel::UpdateTextColours() {
    // Only the roles of text drawn straight on the panel: controls that paint their own face
    // (edits, lists, push buttons) keep the palette's colours for it.
    const QColor text = TextContrast::ReadableOn(m_start, m_end);
    const QColor middle = QColor::fromRgbF((m_start.redF() + m_end.redF()) / 2,
                                           (m_start.greenF() + m_end.greenF()) / 2,
                                           (m_start.blueF() + m_end.blueF()) / 2);
    // Disabled text half way to the background: set apart, still legible.
    const QColor disabled =
        QColor::fromRgbF((text.redF() + middle.redF()) / 2, (text.greenF() + middle.greenF()) / 2,
                         (text.blueF() + middle.blueF()) / 2);
    // Links in the same lightness as the text, blue and purple.
    const bool dark = text == QColor(Qt::black);
    const QColor link = dark ? QColor(0, 0, 160) : QColor(170, 210, 255);
    const QColor visited = dark ? QColor(85, 0, 120) : QColor(220, 180, 255);
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::WindowText, text);
        colours.setColor(group, QPalette::Link, link);
        colours.setColor(group, QPalette::LinkVisited, visited);
    }
    colours.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    setPalette(colours);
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
