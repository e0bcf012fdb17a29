#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Side of the square pictures of the format list.
inline constexpr int kFormatPictureSize = 75;

// What the picture of one format shows.
struct TPictureLook {
    QString symbol;   // a name DrawSymbol knows
    QString label;    // a short text under the symbol
    QString category; // the format's category key; it chooses the colours
};

// Draws the picture: a rounded tile in the category's colours, the symbol and the label.
// Throws TError for an unknown symbol or an empty label.
QImage DrawFormatPicture(const TPictureLook& look);

// The picture as JPEG file bytes. Throws TError when encoding fails.
QByteArray EncodeJpeg(const QImage& image);
