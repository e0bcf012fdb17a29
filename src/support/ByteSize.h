#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// A size as the user types it: a plain number is bytes; K, M, G, T are powers of 1000 and Ki, Mi,
// Gi, Ti powers of 1024, with or without a trailing "B" and blanks ("25M", "25 MB", "1.5 GiB",
// "700MB"). The letters' case is free; a decimal point (or comma) is allowed before a unit.
// Nothing (an empty optional) for text that is no such size or for a size under one byte.
std::optional<int64_t> ParseByteSize(const QString& text);

// A size for the screen in decimal units, MB meaning 1,000,000 bytes: "850 bytes", "12.3 KB",
// "12.3 MB", "4.70 GB" (three significant digits from KB up). The decimal separator is a point.
QString ByteSizeText(int64_t bytes);

// An estimate for the screen: "≈ 12.3 MB".
QString EstimatedSizeText(int64_t bytes);
