/*
 * Reads typed sizes into byte counts and writes byte counts as screen text. The reader knows
 * powers of 1000 and 1024, the writer powers of 1000 alone, so "1 KiB" becomes 1024 and is shown
 * as "1.02 KB".
 */
#include "ByteSize.h"

#include <QRegularExpression>
#include <array>
#include <cmath>

std::optional<int64_t> ParseByteSize(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d+(?:[.,]\d+)?)\s*(?:([kmgt])(i?))?(b?)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString number = match.captured(1);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    const QString unit = match.captured(2).toLower();
    const bool binary = !match.captured(3).isEmpty();
    // A fraction needs a unit: "1.5 MB" passes, "1.5" and "1,5 B" do not.
    if (!ok || (unit.isEmpty() && (binary || number.contains(QLatin1Char('.'))))) {
        return std::nullopt;
    }
    double factor = 1.0;
    if (!unit.isEmpty()) {
        const int power = static_cast<int>(QStringLiteral("kmgt").indexOf(unit)) + 1;
        factor = std::pow(binary ? 1024.0 : 1000.0, power);
    }
    const double bytes = std::floor(value * factor);
    // The upper bound lies below the int64_t maximum, about 9.22e18, so the cast cannot overflow.
    if (bytes < 1.0 || bytes > 9.0e18) {
        return std::nullopt;
    }
    return static_cast<int64_t>(bytes);
}

QString ByteSizeText(int64_t bytes) {
    if (bytes < 1000) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    static constexpr std::array kUnits{"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    value /= 1000.0;
    // From 999.5 on, the value would round to "1000", so the next unit is taken: 999,600 bytes
    // gives 0.9996 and "1.00 MB".
    while (value >= 999.5 && unit + 1 < kUnits.size()) {
        value /= 1000.0;
        ++unit;
    }
    const int decimals = value < 9.995 ? 2 : (value < 99.95 ? 1 : 0);
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(kUnits[unit]));
}

QString EstimatedSizeText(int64_t bytes) {
    return QStringLiteral("\u2248 ") + ByteSizeText(bytes);
}
