#pragma once

#include <QByteArray>
#include <QString>

// Decodes the text of an ImgData element: two hexadecimal digits per byte, high digit first, no
// separators. Upper- and lower-case digits are accepted. Throws ECatalogueError "Invalaid hex
// digit: %s" for any other character (white space included) and for a text of odd length, whose
// last digit then is the one named.
QByteArray DecodeImgData(const QString& text);

// The bytes as ImgData text, in upper-case digits.
QString EncodeImgData(const QByteArray& bytes);
