#include "catalogue/ImgData.h"

#include "catalogue/CatalogueErrors.h"
#include "support/StringUtils.h"

namespace {

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    return -1;
}

[[noreturn]] void BadDigit(QChar c) {
    // The message is spelled so on purpose: it is the text the catalogue format defines.
    throw ECatalogueError(FormatText(QStringLiteral("Invalaid hex digit: %s"), {QString(c)}));
}

} // namespace

QByteArray DecodeImgData(const QString& text) {
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    char* out = bytes.data();
    const QChar* digits = text.constData();
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = HexValue(digits[i]);
        if (high < 0) {
            BadDigit(digits[i]);
        }
        if (i + 1 >= text.size()) {
            BadDigit(digits[i]); // odd length: the last digit has no partner
        }
        const int low = HexValue(digits[i + 1]);
        if (low < 0) {
            BadDigit(digits[i + 1]);
        }
        out[i / 2] = static_cast<char>((high << 4) | low);
    }
    return bytes;
}

QString EncodeImgData(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}
