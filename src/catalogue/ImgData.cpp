#include "catalogue/ImgData.h"

#include "catalogue/CatalogueErrors.h"
#include "support/StringUtils.h"

namespace {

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
        out[i / 2] = static_cast<char>((high << 4) | low);
    }
    return bytes;
}

QString EncodeImgData(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}
