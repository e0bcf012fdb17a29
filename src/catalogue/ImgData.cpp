#include "catalogue/ImgData.h"

#include "catalogue/CatalogueErrors.h"
#include "catalogue/JpegImage.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/StringUtils.h"

namespace {

[[noreturn]] void BadDigit(QChar c) {
    // The message is spelled so on purpose: it is the text the catalogue format defines.
    throw ECatalogueError(FormatText(QStringLiteral("Invalaid hex digit: %s"), {QString(c)}));
}

// Reads the digits of ImgData text into `out` (half the text's length), or only checks them when
// `out` is null.
void ReadHexDigits(const QString& text, char* out) {
    const QChar* digits = text.constData();
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(digits[i].unicode());
        if (high < 0) {
            BadDigit(digits[i]);
        }
        if (i + 1 >= text.size()) {
            BadDigit(digits[i]); // odd length: the last digit has no partner
        }
        const int low = HexDigitValue(digits[i + 1].unicode());
        if (low < 0) {
            BadDigit(digits[i + 1]);
        }
        if (out != nullptr) {
            out[i / 2] = static_cast<char>((high << 4) | low);
        }
    }
}

} // namespace

QByteArray DecodeImgData(const QString& text) {
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    ReadHexDigits(text, bytes.data());
    return bytes;
}

void CheckImgData(const QString& text) {
    ReadHexDigits(text, nullptr);
    // A JPEG file starts with its start-of-image marker.
    const QByteArray start = DecodeImgData(text.left(4));
    if (start != QByteArrayLiteral("\xFF\xD8")) {
        QString bytes;
        for (const char c : start) {
            bytes += QStringLiteral(" 0x%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0'));
        }
        throw ECatalogueError(QStringLiteral("Not a JPEG file: starts with") + bytes);
    }
}

QString EncodeImgData(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

TFormatPicture::TFormatPicture(QImage image) : image_(std::move(image)) {}

TFormatPicture TFormatPicture::FromImgData(const QString& text) {
    CheckImgData(text);
    TFormatPicture picture;
    picture.text_ = text;
    return picture;
}

const QImage& TFormatPicture::Image() const {
    if (!text_.isEmpty()) {
        try {
            image_ = DecodeJpeg(DecodeImgData(text_));
        } catch (const TError& error) {
            Log(QStringLiteral("A format picture cannot be decoded: ") + error.Message());
        }
        text_.clear();
    }
    return image_;
}
