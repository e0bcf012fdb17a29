/*
 * Turns the encoder's text output into values: an input's media information, the position and
 * speed of a running job, and the kind and severity of single log lines. Pieces are found by the
 * fixed text around them and then read by ReadTimeText and ReadDecimal, the two strict readers
 * that the media, progress and option parsers share. Both refuse a text with anything left over
 * and write their result on success only, so a caller's earlier value survives a failure. The
 * progress parsers differ: they set their result to 0 first. Nothing is kept from one call to the
 * next, so the caller decides which lines to pass and when.
 */
#include "OutputParser.h"

#include "support/DebugLog.h"
#include "support/StringUtils.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

// Marks the wanted part in the patterns given to ExtractParam; the text around it has to match
// literally.
const QString kParam = QStringLiteral("%PARAM%");

bool IsAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Skips spaces only; a tab or line break stays and makes the strict readers refuse the text.
void SkipBlanks(const QString& text, qsizetype& i) {
    while (i < text.size() && text.at(i) == ' ') {
        ++i;
    }
}

// Reads a run of decimal digits at i; false when there is none. Large values saturate, which is
// enough for the range checks made on them.
bool ReadDigits(const QString& text, qsizetype& i, qint64& value, int& count) {
    value = 0;
    count = 0;
    while (i < text.size() && IsAsciiDigit(text.at(i))) {
        // Once the value has seven digits, further ones are counted and passed over but no longer
        // added, so it stays below 10000000 and cannot overflow. The count stays exact, which the
        // fraction in ReadTimeText relies on.
        if (value < 1000000) {
            value = value * 10 + (text.at(i).unicode() - '0');
        }
        ++count;
        ++i;
    }
    return count > 0;
}

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double x) {
    const double down = std::floor(x);
    const double diff = x - down;
    if (diff < 0.5) {
        return down;
    }
    if (diff > 0.5) {
        return down + 1.0;
    }
    // Reached for an exact half: 2.5 has the even floor 2 and gives 2, while 3.5 has the odd floor
    // 3 and gives 4.
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

// An item of a stream line: the text after the prefix up to the next comma that does not stand
// inside parentheses or brackets, so that "yuv420p(tv, bt709)" stays one item. Without such a
// comma on the line the item ends at the next comma, wherever it is.
bool ExtractItem(const QString& prefix, const QString& text, QString& item) {
    QString rest;
    if (ExtractParam(prefix + kParam, text, rest)) {
        int depth = 0;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest.at(i);
            if (c == '(' || c == '[') {
                // Depth counts both kinds of bracket together. A closing one without an opening
                // one is ignored, so that depth never goes below 0 and later commas still count.
                ++depth;
            } else if ((c == ')' || c == ']') && depth > 0) {
                --depth;
            } else if (c == ',' && depth == 0) {
                item = rest.left(i);
                return true;
            } else if ((c == '\n' || c == '\r') && depth > 0) {
                // A bracket left open at the end of its line would hide the commas of the lines
                // after it. The search stops here and the plain one below takes over, which ends
                // the item at the first comma even inside the bracket.
                break;
            }
        }
    }
    return ExtractParam(prefix + kParam + ',', text, item);
}

// The first audio stream line, from after ": Audio: " to its end; empty when there is none.
QString AudioStreamLine(const QString& text) {
    const QString prefix = QStringLiteral(": Audio: ");
    const qsizetype start = text.indexOf(prefix);
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + prefix.size();
    qsizetype end = from;
    // Stops at either line end character, so text with CRLF line ends leaves no stray character in
    // the last item.
    while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r') {
        ++end;
    }
    return text.mid(from, end - from);
}

// The items of a stream line, split at the commas that stand outside parentheses and brackets.
QStringList StreamItems(const QString& line) {
    QStringList items;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            items << line.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    // The rest after the last comma is added even when there was no comma, so the list has at
    // least one item and ReadAudioStream can take the first.
    items << line.mid(start).trimmed();
    return items;
}

// The codec and the sampling rate of the first audio stream ("aac (LC) (mp4a / 0x6134706D),
// 44100 Hz, stereo, fltp, 128 kb/s").
void ReadAudioStream(const QString& text, TVideoInfo& info) {
    const QString line = AudioStreamLine(text);
    if (line.isEmpty()) {
        return;
    }
    const QStringList items = StreamItems(line);
    info.AudioCodec = items.first();
    for (const QString& item : items) {
        // "44100 Hz" loses its last three characters and is read as 44100. The first item with
        // this ending decides: if its number cannot be read, the rate stays as it was and no later
        // item is tried.
        if (item.endsWith(QStringLiteral(" Hz"))) {
            bool ok = false;
            const int rate = item.chopped(3).trimmed().toInt(&ok);
            if (ok && rate > 0) {
                info.AudioSamplingRate = rate;
            }
            break;
        }
    }
}

} // namespace

// Reads h, h:mm, h:mm:ss or h:mm:ss.f with up to three fraction digits, as a time within one day.
// The parts are filled from the left, so a lone "12" means twelve hours, not seconds; callers that
// expect seconds have to try ReadDecimal first or add the missing parts. For example, "00:01:02.5"
// gives 62500.
bool ReadTimeText(const QString& text, qint64& milliseconds) {
    qsizetype i = 0;
    SkipBlanks(text, i);
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    qint64 fraction = 0;
    int digits = 0;
    if (!ReadDigits(text, i, hours, digits)) {
        return false;
    }
    if (i < text.size() && text.at(i) == ':') {
        ++i;
        if (!ReadDigits(text, i, minutes, digits)) {
            return false;
        }
        if (i < text.size() && text.at(i) == ':') {
            ++i;
            if (!ReadDigits(text, i, seconds, digits)) {
                return false;
            }
            if (i < text.size() && text.at(i) == '.') {
                ++i;
                if (!ReadDigits(text, i, fraction, digits) || digits > 3) {
                    return false;
                }
                // Here digits holds the length of the fraction just read. Padding to three places
                // makes it milliseconds: ".5" becomes 500 and ".05" becomes 50.
                for (; digits < 3; ++digits) {
                    fraction *= 10;
                }
            }
        }
    }
    SkipBlanks(text, i);
    if (i != text.size() || hours >= 24 || minutes >= 60 || seconds >= 60) {
        return false;
    }
    milliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    return true;
}

// Checks the number's form by hand while copying it to plain characters, then lets std::from_chars
// convert it, which does not depend on the locale: the decimal separator is a point everywhere.
// Blanks around the number are allowed.
bool ReadDecimal(const QString& text, double& value) {
    qsizetype i = 0;
    SkipBlanks(text, i);
    std::string number;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        // A leading plus is dropped because std::from_chars does not accept one; a minus is passed
        // on.
        if (text.at(i) == '-') {
            number += '-';
        }
        ++i;
    }
    int mantissaDigits = 0;
    const auto takeDigits = [&]() {
        int count = 0;
        while (i < text.size() && IsAsciiDigit(text.at(i))) {
            number += static_cast<char>(text.at(i).unicode());
            ++count;
            ++i;
        }
        return count;
    };
    mantissaDigits += takeDigits();
    if (i < text.size() && text.at(i) == '.') {
        number += '.';
        ++i;
        mantissaDigits += takeDigits();
    }
    // Digits on one side of the point are enough, as in "5." or ".5", but a sign or a point alone
    // is no number.
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < text.size() && (text.at(i) == 'e' || text.at(i) == 'E')) {
        number += 'e';
        ++i;
        if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
            number += static_cast<char>(text.at(i).unicode());
            ++i;
        }
        if (takeDigits() == 0) {
            return false;
        }
    }
    SkipBlanks(text, i);
    if (i != text.size()) {
        return false;
    }
    double result = 0.0;
    const char* end = number.data() + number.size();
    const auto [ptr, error] = std::from_chars(number.data(), end, result);
    // Numbers outside the range of a double, such as "1e999", are refused here.
    if (error != std::errc() || ptr != end || !std::isfinite(result)) {
        return false;
    }
    value = result;
    return true;
}

// Fills in what the text gives. A missing piece does not stop the others from being read, and most
// fields then keep the value they came with, so the caller should pass a fresh info.
bool GetVideoInfo(const QString& text, TVideoInfo& info) {
    Log(QStringLiteral("GetVideoInfo()"));

    // The encoder leaves out the start when the container gives none (WAV, raw streams); the
    // duration then stands before the bit rate.
    QString duration;
    if (ExtractParam(QStringLiteral("Duration: %PARAM%, start"), text, duration) ||
        ExtractParam(QStringLiteral("Duration: %PARAM%, bitrate"), text, duration)) {
        QString fraction;
        // Pads the fraction to three digits for the text kept in info.Duration: "00:01:02.50"
        // becomes "00:01:02.500". ReadTimeText would accept the shorter form too.
        if (ExtractParam(QStringLiteral(".%PARAM%"), duration, fraction)) {
            if (fraction.size() == 1) {
                duration += QStringLiteral("00");
            } else if (fraction.size() == 2) {
                duration += '0';
            }
        }
        Log(QStringLiteral("Duration found: ") + duration);
        info.Duration = duration;
        qint64 milliseconds = 0;
        if (ReadTimeText(duration, milliseconds)) {
            info.DurationMSec = milliseconds;
        } else {
            Log(QStringLiteral("TryStrToTime(") + duration + QStringLiteral(") FAILED!"));
        }
    } else {
        Log(QStringLiteral("Failed to get video duration"));
    }

    const QString videoPrefix = QStringLiteral(": Video: ");
    QString codec;
    // The items are found one after another, each by the text of the one before. In ": Video: h264
    // (High), yuv420p(tv, bt709), 1920x1080, 25 fps" the codec is "h264 (High)", the second item
    // "yuv420p(tv, bt709)" and the frame size "1920x1080". The order of these steps therefore
    // matters.
    if (ExtractItem(videoPrefix, text, codec)) {
        info.VideoCodec = codec;
    }
    // The second item of the stream line, usually the pixel format.
    QString second;
    if (!ExtractItem(videoPrefix + info.VideoCodec + QStringLiteral(", "), text, second)) {
        second.clear();
    }
    QString frameSize;
    if (ExtractItem(QStringLiteral(", ") + second + QStringLiteral(", "), text, frameSize)) {
        info.FrameSize = frameSize;
    }

    info.FPS = 0.0;
    QString rate;
    double fps = 0.0;
    // The rate follows either a bit rate ("4000 kb/s, 25 fps") or, when the line has none, the
    // frame size directly.
    if (ExtractParam(QStringLiteral("/s, %PARAM% fps"), text, rate) && ReadDecimal(rate, fps)) {
        info.FPS = fps;
    } else if (ExtractParam(info.FrameSize + QStringLiteral(", %PARAM% fps"), text, rate)) {
        if (ReadDecimal(rate, fps)) {
            Log(QStringLiteral("FPS found: ") + QString::number(fps, 'g', 15));
            info.FPS = fps;
        } else {
            // A negative rate marks one that was there but could not be read; it leads to a frame
            // count of 0 below and does not count as a find in the return value.
            info.FPS = -1.0;
            Log(QStringLiteral("TryStrToFloat(") + rate + QStringLiteral(") FAILED!"));
        }
    }

    ReadAudioStream(text, info);

    // An estimate: no frames when the rate is unknown, and never beyond the 32-bit range.
    const double frames = RoundHalfEven(static_cast<double>(info.DurationMSec) * info.FPS / 1000.0);
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined. As an example, 62500 ms at 25 fps are 1562.5 frames, which round to 1562.
    if (!(frames > 0.0)) {
        info.FramesCount = 0;
    } else if (frames >= static_cast<double>(std::numeric_limits<int>::max())) {
        info.FramesCount = std::numeric_limits<int>::max();
    } else {
        info.FramesCount = static_cast<int>(frames);
    }

    // One usable value is enough, so a file with only audio passes by its duration.
    return info.DurationMSec > 0 || info.FramesCount > 0 || info.FPS > 0.0 ||
           !info.FrameSize.isEmpty();
}

// Accepts seconds ("time=12.5 ") and clock time ("time=00:00:12.50 "), both giving 12500. The
// space after the value is part of the pattern. A value that cannot be read, such as "N/A", gives
// false and position 0.
bool ParseProgressTime(const QString& line, qint64& position) {
    position = 0;
    QString found;
    if (!ExtractParam(QStringLiteral("time=%PARAM% "), line, found)) {
        return false;
    }
    const QString t = TrimControl(found);
    double seconds = 0.0;
    qint64 time = 0;
    bool ok = true;
    // Seconds are tried first because ReadTimeText would take a plain "12" as hours. Clock time
    // fails here at its first colon.
    if (!ReadDecimal(t, seconds)) {
        seconds = 0.0;
        ok = ReadTimeText(t, time);
    }
    if (seconds > 0.0) {
        const double ms = RoundHalfEven(seconds * 1000.0);
        constexpr auto kMax = static_cast<double>(std::numeric_limits<qint64>::max());
        // As a double the limit rounds up to 2^63, one more than a qint64 can hold, so a value
        // equal to it must be capped as well.
        position = ms >= kMax ? std::numeric_limits<qint64>::max() : static_cast<qint64>(ms);
    } else if (ok && time != 0) {
        position = time;
    }
    return ok;
}

bool ParseProgressSpeed(const QString& line, double& speed) {
    speed = 0.0;
    static const QLatin1String kKey("speed=");
    // The last entry wins if the text holds several. Zero, negative and unreadable speeds give
    // false and leave 0, which TJobRate uses for an unknown speed.
    const qsizetype at = line.lastIndexOf(kKey);
    if (at < 0) {
        return false;
    }
    // The value is padded on the left and ends with "x".
    const qsizetype start = at + kKey.size();
    const qsizetype end = line.indexOf(QLatin1Char('x'), start);
    double value = 0.0;
    if (end < 0 || !ReadDecimal(line.mid(start, end - start), value) || !(value > 0.0)) {
        return false;
    }
    speed = value;
    return true;
}

// Both a known beginning and a time are required, so a message that merely mentions "time=" is not
// taken for progress.
bool IsProgressLine(const QString& line) {
    const QString text = TrimControl(line);
    return (text.startsWith(QLatin1String("frame=")) || text.startsWith(QLatin1String("size="))) &&
           text.contains(QLatin1String("time="));
}

bool IsOutputWriteError(const QString& line) {
    // The encoder's own texts for a failed write, with or without a "[muxer @ 0x...] " prefix.
    static const QLatin1String kTexts[] = {
        QLatin1String("Error writing trailer of "), QLatin1String("Error closing file "),
        QLatin1String("av_interleaved_write_frame(): "), QLatin1String("Error muxing a packet"),
        QLatin1String("Error submitting a packet to the muxer")};
    QString text = TrimControl(line);
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(QLatin1String("] "));
        // Only one bracketed prefix is removed. A line with both a name prefix and a level tag
        // matches only once SplitEncoderLevel has taken the tag out.
        if (close > 0) {
            text = text.mid(close + 2);
        }
    }
    // Compared at the start of the message, so that a file name or a quoted text containing these
    // words does not count.
    for (const QLatin1String& start : kTexts) {
        if (text.startsWith(start)) {
            return true;
        }
    }
    return false;
}

bool HasStreamInfo(const QString& text) {
    static const QRegularExpression kStream(QStringLiteral("^\\s*Stream #\\d+:\\d+"),
                                            QRegularExpression::MultilineOption);
    // The multiline option lets the pattern match at the start of each line; a stream merely
    // mentioned in the middle of a message is not enough.
    return text.contains(QLatin1String("Input #")) && kStream.match(text).hasMatch();
}

TEncoderLine SplitEncoderLevel(const QString& line) {
    static const std::pair<QLatin1String, TEncoderLevel> kTags[] = {
        {QLatin1String("[info] "), TEncoderLevel::Info},
        {QLatin1String("[error] "), TEncoderLevel::Error},
        {QLatin1String("[warning] "), TEncoderLevel::Warning},
        {QLatin1String("[fatal] "), TEncoderLevel::Fatal},
        {QLatin1String("[panic] "), TEncoderLevel::Panic},
        {QLatin1String("[verbose] "), TEncoderLevel::Verbose},
        {QLatin1String("[debug] "), TEncoderLevel::Debug},
        {QLatin1String("[trace] "), TEncoderLevel::Trace},
    };
    // The tag follows the "[name @ 0x...] " prefixes of the parts that speak, if any.
    qsizetype at = 0;
    // Each round either returns or moves past one "[name @ 0x...] " prefix. "[mp4 @ 0x55] [error]
    // text" has no tag at 0, continues at 13, finds the tag there and gives Error with "[mp4 @
    // 0x55] text".
    for (;;) {
        if (at >= line.size() || line.at(at) != '[') {
            return {TEncoderLevel::Unknown, line};
        }
        for (const auto& [tag, level] : kTags) {
            if (QStringView(line).mid(at).startsWith(tag)) {
                return {level, line.left(at) + line.mid(at + tag.size())};
            }
        }
        const qsizetype close = line.indexOf(QLatin1String("] "), at);
        // A bracket without " @ " belongs to the message itself, so the search ends and the line
        // is returned unchanged.
        if (close < 0 || !QStringView(line).mid(at, close - at).contains(QLatin1String(" @ "))) {
            return {TEncoderLevel::Unknown, line};
        }
        at = close + 2;
    }
}

bool IsErrorLevel(TEncoderLevel level) {
    return level == TEncoderLevel::Error || level == TEncoderLevel::Fatal ||
           level == TEncoderLevel::Panic;
}

// True for a line that can only follow the description of the inputs: the output's header, the
// stream mapping or progress.
bool EndsInputHeader(const QString& line) {
    const QString text = TrimControl(line);
    return text.startsWith(QLatin1String("Output #")) ||
           text.startsWith(QLatin1String("Stream mapping:")) || IsProgressLine(text);
}

// Reads a duration as a user may write it in an option: clock time, or a number with the unit s,
// ms or us, seconds without one. "1500ms" gives 1500 and "2.5" gives 2500; parts of a millisecond
// are cut off. Negative values are refused.
bool ReadDurationOption(const QString& text, qint64& milliseconds) {
    QString value = TrimControl(text);
    if (value.contains(':')) {
        // [hh:]mm:ss[.fff]
        if (value.count(':') == 1) {
            // ReadTimeText starts with hours, so "1:30" becomes "0:1:30" and gives 90000 rather
            // than an hour and a half.
            value.prepend(QLatin1String("0:"));
        }
        return ReadTimeText(value, milliseconds);
    }
    double scale = 1000.0;
    // The two-letter units are tested before "s", since they end in it too.
    if (value.endsWith(QLatin1String("ms"))) {
        scale = 1.0;
        value.chop(2);
    } else if (value.endsWith(QLatin1String("us"))) {
        scale = 0.001;
        value.chop(2);
    } else if (value.endsWith('s')) {
        value.chop(1);
    }
    double number = 0.0;
    // The upper limit keeps the cast below within the range of qint64.
    if (!ReadDecimal(value, number) || number < 0.0 || number * scale > 1e15) {
        return false;
    }
    milliseconds = static_cast<qint64>(number * scale);
    return true;
}

// Cuts off below a tenth instead of rounding, so the text never runs ahead of the time: 3723456
// gives "01:02:03.4". Negative times show as zero, and hours are not wrapped at a day but grow
// beyond two digits when needed.
QString TimeTextTenths(qint64 milliseconds) {
    const qint64 ms = std::max<qint64>(milliseconds, 0);
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'))
        .arg(ms % 1000 / 100);
}
