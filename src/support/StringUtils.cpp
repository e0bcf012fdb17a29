/*
 * Small text helpers that keep no state between calls: matching and cutting text, and formatting
 * durations, sizes and messages for display. Letter case is handled for A to Z alone, one UTF-16
 * unit at a time, so a folded text keeps its length and a position found in it also fits the
 * original; ExtractParam depends on that. Input that doesn't fit gives false, -1, an empty text or
 * the text as written, rather than an exception.
 */
#include "StringUtils.h"

#include <QLocale>

namespace {

// Written in lower case because it is searched for in a pattern that AsciiLower has already
// folded.
const QString kParam = QStringLiteral("%param%");

} // namespace

QString AsciiLower(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') {
            c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return result;
}

bool SameTextAscii(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Compared in place: lookups call this for every element of a list.
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a[i].unicode()) != fold(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

QString PrefixedName(const QString& prefix, const QString& name) {
    const QString head = prefix.trimmed();
    if (head.isEmpty()) {
        return name;
    }
    // The size test comes first so that at() stays within the name. The character after the prefix
    // must be a space: "Apple" with "Apple TV" stays "Apple TV", while "Apple" with "Applesauce"
    // becomes "Apple Applesauce".
    const bool repeated = name.size() >= head.size() &&
                          SameTextAscii(name.left(head.size()), head) &&
                          (name.size() == head.size() || name.at(head.size()).isSpace());
    return repeated ? name : head + QLatin1Char(' ') + name;
}

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

QString TrimControl(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20) {
        ++begin;
    }
    // Stops at begin, so a text of blanks alone ends as an empty range.
    while (end > begin && text.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Splits the pattern at the marker and cuts what lies between the two parts. With pattern "-b
// %PARAM%k" and text "x -B 128k", the prefix "-b " is found at 2, start is 5, the suffix "k" is at
// 8 and the value is "128". On false, value is left as it was.
bool ExtractParam(const QString& pattern, const QString& text, QString& value) {
    const QString lowPattern = AsciiLower(pattern);
    if (lowPattern == kParam) {
        value = text;
        return true;
    }
    const qsizetype at = lowPattern.indexOf(kParam);
    if (at < 0) {
        return false;
    }
    const QString prefix = lowPattern.left(at);
    const QString suffix = lowPattern.mid(at + kParam.size());
    const QString lowText = AsciiLower(text);

    qsizetype start = 0;
    if (!prefix.isEmpty()) {
        const qsizetype p = lowText.indexOf(prefix);
        if (p < 0) {
            return false;
        }
        start = p + prefix.size();
    }
    if (!suffix.isEmpty() && lowText.indexOf(suffix) < 0) {
        return false;
    }
    qsizetype end = text.size();
    if (!suffix.isEmpty()) {
        // Searches from start, so a suffix text inside or before the prefix cannot end the value
        // early.
        const qsizetype s = lowText.indexOf(suffix, start);
        if (s >= 0) {
            end = s;
        }
    }
    value = text.mid(start, end - start);
    return true;
}

// Whole seconds are split by subtraction and the remaining milliseconds dropped: 3725999 ms is
// 3725 s, giving 1 hour, 62 - 60 = 2 minutes and 5 seconds, "01:02:05".
QString DurationText(int64_t milliseconds) {
    const int64_t s = milliseconds / 1000;
    const int64_t hours = s / 3600;
    const int64_t minutes = s / 60 - hours * 60;
    const int64_t seconds = s - hours * 3600 - minutes * 60;
    const auto two = [](int64_t n) {
        QString t = QString::number(n);
        return t.size() == 1 ? QStringLiteral("0") + t : t;
    };
    return two(hours) + ':' + two(minutes) + ':' + two(seconds);
}

QString SizeText(int64_t bytes) {
    constexpr double kKB = 1024.0;
    constexpr double kMB = kKB * 1024.0;
    constexpr double kGB = kMB * 1024.0;
    constexpr double kTB = kGB * 1024.0;
    const auto n = static_cast<double>(bytes);
    // "0.0": one decimal with the locale's separator, never grouped into thousands.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto oneDecimal = [&locale](double v) { return locale.toString(v, 'f', 1); };
    if (n >= kTB) {
        return oneDecimal(n / kTB) + QStringLiteral(" Tb");
    }
    if (n >= kGB) {
        return oneDecimal(n / kGB) + QStringLiteral(" Gb");
    }
    if (n >= kMB) {
        return oneDecimal(n / kMB) + QStringLiteral(" Mb");
    }
    if (n >= kKB) {
        return oneDecimal(n / kKB) + QStringLiteral(" Kb");
    }
    if (bytes >= 0) {
        return QString::number(bytes) + QStringLiteral(" bytes");
    }
    return {};
}

QString ReplaceUnsafeChars(const QString& text, QChar replacement) {
    static const QString kUnsafe = QStringLiteral("\"%*/:<>?\\|");
    QString result = text;
    for (QChar& c : result) {
        if (kUnsafe.contains(c)) {
            c = replacement;
        }
    }
    return result;
}

// Arguments are appended without being scanned again, so a percent sign inside one stays as it is.
// "%s of %d%%" with "3" and "8" gives "3 of 8%".
QString FormatText(const QString& format, const QStringList& args) {
    QString result;
    result.reserve(format.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == '%' && i + 1 < format.size()) {
            const QChar k = format.at(i + 1);
            if (k == '%') {
                result += '%';
                ++i;
                continue;
            }
            if ((k == 's' || k == 'd') && next < args.size()) {
                result += args.at(next++);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString WithLineFeeds(QString text) {
    // The pairs must go first; replacing lone carriage returns before them would turn each "\r\n"
    // into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
