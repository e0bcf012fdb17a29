/*
 * Measures contrast on linearised sRGB channels and chooses a text colour by its weaker end.
 */
#include "TextContrast.h"

#include <algorithm>
#include <cmath>

namespace TextContrast {

namespace {

// One sRGB channel (0..1) made linear.
double Linear(double channel) {
    constexpr double Knee = 0.04045;
    // Both branches give about 0.0031 at the knee, so the curve has no jump.
    return channel <= Knee ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

double Ratio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The lighter colour goes on top, so argument order is irrelevant; black and white give 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& start, const QColor& end) {
    // A gradient's ends are its lightest and darkest colours, closely enough.
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const double onBlack = std::min(Ratio(black, start), Ratio(black, end));
    const double onWhite = std::min(Ratio(white, start), Ratio(white, end));
    // A tie goes to black.
    return onBlack >= onWhite ? black : white;
}

} // namespace TextContrast
