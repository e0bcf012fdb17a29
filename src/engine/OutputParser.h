#pragma once

#include "engine/VideoInfo.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>

// Reading what the encoder prints on its standard error. Numbers and times are read in one fixed,
// locale-independent form: decimal point ".", time "h:m:s.fff".

// Fills the record from the whole output of an information query (the encoder run with only an
// input file). Only Duration, DurationMSec, FramesCount, VideoCodec, FrameSize, FPS and, from
// the first audio stream line, AudioCodec and AudioSamplingRate are written. True when a duration,
// a frame count, a frame rate or a frame size was found.
bool GetVideoInfo(const QString& text, TVideoInfo& info);

// Reads the position of a running conversion from one progress line ("time=2.5 " or
// "time=00:00:02.50 "). True when a time was found and readable; the position may still be 0.
bool ParseProgressTime(const QString& line, qint64& position);

// Reads the speed of a running conversion from one progress line ("speed=2.35x"), as a multiple
// of real time. False when the line has none or it is not a positive number ("speed=N/A").
bool ParseProgressSpeed(const QString& line, double& speed);

// Reads a time text: hours, optionally followed by ":" minutes, ":" seconds and "." a fraction of
// up to three digits, with blanks around it. Hours below 24, minutes and seconds below 60.
bool ReadTimeText(const QString& text, qint64& milliseconds);

// Reads a decimal number with a point as decimal separator (sign, digits, fraction, exponent),
// with blanks around it. Infinities, NaN and numbers out of the double range are not read.
bool ReadDecimal(const QString& text, double& value);

// True for a statistics line of a running conversion ("frame= ... time=" or "size= ... time=").
bool IsProgressLine(const QString& line);

// True for a line in which the encoder says that it could not write its output (a packet, the
// trailer, or closing the file). The encoder can exit 0 after such a line with a file cut short.
bool IsOutputWriteError(const QString& line);

// True when an information query's text describes at least one stream of its input, so the file
// is readable as media even when it has no duration (a raw stream).
bool HasStreamInfo(const QString& text);

// The level the encoder gives a line of its output when run with "-v level+...".
enum class TEncoderLevel : uint8_t {
    Unknown, // the line carries none (a continuation, or a run without levels)
    Panic,
    Fatal,
    Error,
    Warning,
    Info,
    Verbose,
    Debug,
    Trace,
};

// A line of the encoder's output with its level tag taken out: "[info]   Duration: ..." gives
// Info and "  Duration: ...", "[mp4 @ 0x1] [error] Error writing trailer ..." gives Error and
// "[mp4 @ 0x1] Error writing trailer ...". A line without a tag is given back as it is.
struct TEncoderLine {
    TEncoderLevel Level = TEncoderLevel::Unknown;
    QString Text;
};
TEncoderLine SplitEncoderLevel(const QString& line);

// True for a level at which the encoder tells that something failed.
bool IsErrorLevel(TEncoderLevel level);

// True for the first line after the input's header lines ("Input #0 ...", "Duration: ...",
// "Stream #0:0 ...") in a conversion's output: the output's header, the stream mapping or the
// first progress line.
bool EndsInputHeader(const QString& line);

// Reads the value of a duration option ("40", "1.5", "90s", "500ms", "01:30", "0:01:30.5").
bool ReadDurationOption(const QString& text, qint64& milliseconds);

// A time as "hh:mm:ss.t" (tenths of a second, rounded down).
QString TimeTextTenths(qint64 milliseconds);
