/*
 * Turns the raw bytes of a list file into text and cuts that text into lines. The two functions
 * share no state and do not call each other.
 */
#include "BatchText.h"

#include "support/Error.h"

#include <QStringDecoder>

QString DecodeBatchBytes(const QByteArray& bytes, const QString& path) {
    const auto marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(marked.value_or(QStringConverter::System));
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw TError(QStringLiteral("File \"%1\" is not valid text in its encoding.").arg(path));
    }
    return text;
}

QStringList SplitBatchLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            continue;
        }
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    // Text after the last break is a line only when there is some: "a\r\n\r\nb" gives "a", "" and
    // "b", while "a\n" gives only "a".
    if (start < text.size()) {
        lines.append(text.mid(start));
    }
    return lines;
}
