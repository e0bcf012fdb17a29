/*
 * Draws the small square picture of a format and turns it into JPEG bytes. The category, or
 * failing that the symbol, picks a pair of colours; the tile is painted first, then a darker band
 * at its foot, the symbol above and the label inside the band, each layer over the one before.
 * Encoding is a separate step, so a caller can keep the image as well as its bytes.
 */
#include "FormatPicture.h"

#include "Symbols.h"
#include "support/Error.h"
#include "support/StringUtils.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// The tile colours of one kind of format: gradient from top to bottom.
struct TPalette {
    QColor top;
    QColor bottom;
};

// The category is compared without regard to ASCII case and comes before the symbol: a note in the
// category "Apple" gets the grey colours, and only a category not listed here lets the note choose
// violet over blue.
TPalette PaletteFor(const TPictureLook& look) {
    const QString key = AsciiLower(look.category);
    if (key == QLatin1String("apple")) {
        return {QColor(0x9a, 0xa3, 0xad), QColor(0x3f, 0x46, 0x4f)};
    }
    if (key == QLatin1String("console")) {
        return {QColor(0x43, 0xa8, 0x50), QColor(0x17, 0x56, 0x21)};
    }
    if (key == QLatin1String("smartphone")) {
        return {QColor(0xf3, 0x8e, 0x2e), QColor(0x9c, 0x42, 0x0a)};
    }
    if (key == QLatin1String("mobile")) {
        return {QColor(0xd6, 0x4f, 0x45), QColor(0x74, 0x1a, 0x15)};
    }
    if (key == QLatin1String("portable")) {
        return {QColor(0x26, 0xab, 0xab), QColor(0x0c, 0x55, 0x59)};
    }
    if (key == QLatin1String("custom")) {
        return {QColor(0x8c, 0x8c, 0x8c), QColor(0x40, 0x40, 0x40)};
    }
    // Plain formats: audio formats (drawn with a note) apart from video formats.
    if (look.symbol == QLatin1String("note")) {
        return {QColor(0x94, 0x62, 0xc9), QColor(0x45, 0x22, 0x78)};
    }
    return {QColor(0x3f, 0x88, 0xcc), QColor(0x15, 0x40, 0x70)};
}

// The largest bold font, from 13 pixels down to 8, in which the label fits the width.
QFont LabelFont(const QString& label, qreal width) {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    for (int size = 13; size >= 8; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(label) <= width) {
            break;
        }
    }
    return font;
}

} // namespace

QImage DrawFormatPicture(const TPictureLook& look) {
    if (look.label.trimmed().isEmpty()) {
        throw TError(QStringLiteral("Picture without a label"));
    }
    constexpr qreal kSize = kFormatPictureSize;
    constexpr qreal kBandTop = 52;
    const TPalette palette = PaletteFor(look);

    QImage image(kFormatPictureSize, kFormatPictureSize, QImage::Format_RGB32);
    // A new QImage has undefined pixels, and this format has no transparency, so the white shows
    // at the rounded corners outside the tile.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    QPainterPath tile;
    // The half-pixel inset makes the tile run from 0.5 to 74.5 and keeps its smoothed edge inside
    // the 75-pixel image.
    tile.addRoundedRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1), 9, 9);
    QLinearGradient gradient(0, 0, 0, kSize);
    gradient.setColorAt(0, palette.top);
    gradient.setColorAt(1, palette.bottom);
    painter.fillPath(tile, gradient);

    painter.save();
    // The clip keeps the band within the tile's rounded lower corners; restore lifts it again for
    // the symbol and label.
    painter.setClipPath(tile);
    painter.fillRect(QRectF(0, kBandTop, kSize, kSize - kBandTop), QColor(0, 0, 0, 70));
    painter.restore();

    painter.save();
    // Puts the origin at (37.5, 27), centred across the tile and above the band; restore puts it
    // back before the label is placed in image coordinates.
    painter.translate(kSize / 2, 27);
    const bool known = DrawSymbol(painter, look.symbol, Qt::white, palette.bottom);
    painter.restore();
    if (!known) {
        throw TError(QStringLiteral("Unknown picture symbol \"%1\" (known: %2)")
                         .arg(look.symbol, KnownSymbols()));
    }

    // 69 pixels wide and 21 high, which leaves 3 pixels free at each side and 2 below; the font is
    // chosen for this width.
    const QRectF band(3, kBandTop, kSize - 6, kSize - kBandTop - 2);
    painter.setFont(LabelFont(look.label, band.width()));
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, look.label);
    return image;
}

QByteArray EncodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 92)) {
        throw TError(
            QStringLiteral("Cannot encode a picture as JPEG (is the Qt JPEG plug-in there?)"));
    }
    return bytes;
}
