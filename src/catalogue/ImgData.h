#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes the text of an ImgData element: two hexadecimal digits per byte, high digit first, no
// separators. Upper- and lower-case digits are accepted. Throws ECatalogueError "Invalaid hex
// digit: %s" for any other character (white space included) and for a text of odd length, whose
// last digit then is the one named.
QByteArray DecodeImgData(const QString& text);

// Checks the text of an ImgData element as DecodeImgData reads it, and that it starts as a JPEG
// file does, without decoding it: throws the same errors, and ECatalogueError "Not a JPEG file:
// starts with 0x.. 0x.." for other data.
void CheckImgData(const QString& text);

// The bytes as ImgData text, in upper-case digits.
QString EncodeImgData(const QByteArray& bytes);

// A format's picture. The catalogue gives it as ImgData text, which is kept as it is and decoded
// only when something shows the picture, so that a program without a window never pays for it.
// Not for use from several threads at once.
class TFormatPicture {
public:
    TFormatPicture() = default;
    // A picture that is an image already (drawn, or decoded elsewhere).
    TFormatPicture(QImage image); // NOLINT(google-explicit-constructor): a picture is an image
    // The text of an ImgData element, checked with CheckImgData first.
    static TFormatPicture FromImgData(const QString& text);

    // The picture, decoded on the first call; null when the format has none or its data is no
    // picture that can be read (which is logged).
    const QImage& Image() const;
    // True when there is no picture at all; decodes nothing.
    bool IsNull() const { return text_.isEmpty() && image_.isNull(); }
    // True once the picture is an image (decoded, or given as one).
    bool IsDecoded() const { return text_.isEmpty(); }

private:
    mutable QString text_; // the ImgData text not decoded yet
    mutable QImage image_;
};
