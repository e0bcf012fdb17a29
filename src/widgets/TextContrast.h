#pragma once

#include <QColor>

// Readability of text on a background, as the accessibility guidelines measure it: the relative
// luminance of a colour (0 black to 1 white) and the contrast ratio of two colours (1 to 21).
// Normal text wants a ratio of at least 4.5.
namespace TextContrast {

inline constexpr double MinimumRatio = 4.5;

double RelativeLuminance(const QColor& colour);
double Ratio(const QColor& a, const QColor& b);

// Black or white, whichever stays more readable on every colour between the two ends of a
// background (a gradient runs from one to the other).
QColor ReadableOn(const QColor& start, const QColor& end);

} // namespace TextContrast
