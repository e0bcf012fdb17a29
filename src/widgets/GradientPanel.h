#pragma once

#include <QColor>
#include <QWidget>

// The converter window's colours: its gradient panels run from the start colour to the end colour
// (the main panel and the list toolbar; the top toolbar the other way round), and the window's own
// background is the end colour.
namespace ConverterColors {
inline constexpr QRgb GradientStart = qRgb(129, 169, 226);
inline constexpr QRgb GradientEnd = qRgb(207, 226, 250);
inline constexpr QRgb WindowBackground = qRgb(207, 226, 250);
} // namespace ConverterColors

// A panel painted with a linear gradient between two colours, from top to bottom (vertical) or
// from left to right (horizontal). Child widgets sit on top of it. Its colours are fixed whatever
// the desktop's theme, so the text drawn straight on it (labels, captions) takes black or white,
// whichever is readable on them, in place of the palette's text colour.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGradientPanel(QWidget* parent = nullptr);

    void SetColors(const QColor& start, const QColor& end);
    void SetOrientation(Qt::Orientation orientation);

    QColor StartColor() const { return m_start; }
    QColor EndColor() const { return m_end; }
    Qt::Orientation Orientation() const { return m_orientation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateTextColours();

    QColor m_start{ConverterColors::GradientStart};
    QColor m_end{ConverterColors::GradientEnd};
    Qt::Orientation m_orientation = Qt::Vertical;
};
