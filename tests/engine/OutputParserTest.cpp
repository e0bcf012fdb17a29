/*
 * Checks how the encoder's printed text is turned into values: by placeholder search, by readers
 * of numbers and times, and by GetVideoInfo, which fills a TVideoInfo from the duration and stream
 * lines. Most tests walk a table of literal texts and name the failing row in the message.
 * Levelled conversion output is followed along the whole path: split into lines, stripped of its
 * levels, gathered up to the end of the input header, then parsed. The fixture at the end creates
 * small clips in a temporary directory and parses what the real encoder says about them. Log lines
 * are compared word for word in places, so changing a message's wording breaks tests here.
 */
#include "engine/OutputParser.h"
#include "support/DebugLog.h"
#include "support/StringUtils.h"

#include "LogCapture.h"
#include "TestMedia.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// ---------------------------------------------------------------------------------------------
// ExtractParam

struct ExtractCase {
    const char* pattern;
    const char* text;
    // When this is false, the value of the row is not compared.
    bool found;
    const char* value;
};

// The text before %PARAM% is the prefix and the text after it the suffix; the value is what stands
// between them, line breaks and blanks included. ".%PARAM%" on "00:00:52.48" has no suffix, so
// everything after the dot is taken: "48". A suffix that occurs nowhere makes the search fail, as
// "a=%PARAM%;" does on "a=1 b=2". Letter case is ignored for the match, but the value keeps its
// own: "CODEC=H264 (High);" gives "H264 (High)".
TEST(ExtractParam, Cases) {
    const ExtractCase cases[] = {
        {"time=%PARAM% ", "frame= 1 size= 0kB time=00:00:01.64 bitrate=1.0", true, "00:00:01.64"},
        {".%PARAM%", "00:00:52.48", true, "48"},
        {"no placeholder", "no placeholder here", false, ""},
        {"%PARAM%", " whole\ntext ", true, " whole\ntext "},
        {"%param%,", "a,b", true, "a"},
        // The suffix only before the prefix: the rest of the text after the prefix.
        {"b=%PARAM%;", "x;y b=value tail", true, "value tail"},
        {"q=%PARAM%", "a=1", false, ""},
        {"a=%PARAM%;", "a=1 b=2", false, ""},
        {"DURATION: %PARAM%, START", "  Duration: 00:00:01.00, start: 0.0", true, "00:00:01.00"},
        {"codec=%PARAM%;", "CODEC=H264 (High);", true, "H264 (High)"},
        {"a=%PARAM% end", "a=1\n2 end", true, "1\n2"},
        {"x=%PARAM%", "x=rest", true, "rest"},
        {"x=%PARAM%", "x=", true, ""},
        // Only A to Z are folded.
        {"\xc3\xa9=%PARAM%", "\xc3\x89=1", false, ""},
    };
    for (const ExtractCase& c : cases) {
        // Starts with a text no row expects, so that "x=" with an empty value proves that an empty
        // string was really written.
        QString value = QStringLiteral("untouched");
        const bool found =
            ExtractParam(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text), value);
        EXPECT_EQ(found, c.found) << c.pattern << " | " << c.text;
        if (c.found) {
            EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.pattern << " | " << c.text;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Number and time texts

TEST(ReadTimeText, Cases) {
    // Fields are read from the left as hours, minutes and seconds, and missing ones count as zero:
    // "1" is one hour (3600000 ms) and "1:2" is 3600000 + 120000 = 3720000 ms. One to three
    // fraction digits are a decimal fraction, so ".5" is 500 ms and ".48" is 480 ms; a fourth
    // digit makes the text unreadable. The largest value is one millisecond short of 24 hours.
    const struct {
        const char* text;
        bool ok;
        qint64 ms;
    } cases[] = {
        {"00:00:01.5", true, 1500},
        {"00:00:01.48", true, 1480},
        {"00:00:01.480", true, 1480},
        {"00:00:01.4800", false, 0},
        {"23:59:59.999", true, 86399999},
        {"24:00:00.000", false, 0},
        {"00:60:00", false, 0},
        {"00:00:60", false, 0},
        {"  01:02:03  ", true, 3723000},
        {"1", true, 3600000},
        {"1:2", true, 3720000},
        {"00:00:0", true, 0},
        {"N/A", false, 0},
        {"", false, 0},
        {"00:00:01.", false, 0},
        {"00:00:01x", false, 0},
        {"-00:00:01", false, 0},
        {"00:00:01,5", false, 0},
        {"99999999999999999999:00:00", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -7, so the second check shows that a failed read leaves the caller's
        // variable as it was. Callers can rely on that to keep an earlier value.
        qint64 ms = -7;
        EXPECT_EQ(ReadTimeText(QString::fromUtf8(c.text), ms), c.ok) << c.text;
        EXPECT_EQ(ms, c.ok ? c.ms : -7) << c.text;
    }
}

// The whole text must be one finite number with a point as decimal sign. Blanks around it, a sign
// and an exponent are accepted; a unit ("1k"), a comma, a blank inside, "inf", "nan" and a value
// too large for a double ("1e999") are refused.
TEST(ReadDecimal, Cases) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"29.97", true, 29.97}, {" 25 ", true, 25.0}, {"-1.5", true, -1.5}, {"+2", true, 2.0},
        {"1e3", true, 1000.0},  {".5", true, 0.5},    {"5.", true, 5.0},    {"1k", false, 0},
        {"N/A", false, 0},      {"1,5", false, 0},    {"", false, 0},       {".", false, 0},
        {"inf", false, 0},      {"nan", false, 0},    {"1e999", false, 0},  {"1e", false, 0},
        {"2 5", false, 0},
    };
    for (const auto& c : cases) {
        // As with the times, -7 must survive a failed read.
        double value = -7.0;
        EXPECT_EQ(ReadDecimal(QString::fromUtf8(c.text), value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -7.0) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// GetVideoInfo on literal texts

struct InfoCase {
    const char* name;
    const char* text;
    // The return value of GetVideoInfo. It does not say whether the other fields were filled: a
    // row with false can still expect a duration text.
    bool result;
    // The duration after its fraction was padded to three digits: "00:00:00.75" becomes
    // "00:00:00.750". "N/A" and fractions that are longer already stay as printed.
    const char* duration;
    // Zero when the duration text cannot be read as a time.
    qint64 durationMSec;
    // Duration times frame rate as a whole number: 0.75 s at 24 fps gives 18, and 60 s at 29.97
    // fps gives 1798 from 1798.2. Zero when either of the two is unknown.
    int framesCount;
    const char* videoCodec;
    const char* frameSize;
    // Tells two cases apart: 0.0 when no rate was found, -1.0 when a rate was found but is not a
    // number, as in "1k fps".
    double fps;
};

// A duration of "N/A" counts as success, although it yields no milliseconds. The call returns
// false when there is no duration line or when the duration is neither "N/A" nor a readable time,
// such as 24:00:00.00 or one with four fraction digits.
TEST(GetVideoInfo, LiteralTexts) {
    const InfoCase cases[] = {
        {"worked example",
         "  Duration: 00:00:00.75, start: 0.000000, bitrate: 900 kb/s\n"
         "    Stream #0:0(und): Video: h264 (High), yuv420p, 640x360 [SAR 1:1 DAR 16:9], 800 kb/s, "
         "24 fps, 24 tbr\n",
         true, "00:00:00.750", 750, 18, "h264 (High)", "640x360 [SAR 1:1 DAR 16:9]", 24.0},
        {"29.97 fps, commas inside the pixel format",
         "  Duration: 00:01:00.00, start: 0.000000, bitrate: 8000 kb/s\n"
         "    Stream #0:0: Video: mpeg2video (Main), yuv420p(tv, top first), 720x480 [SAR 8:9 DAR "
         "4:3], 8000 kb/s, 29.97 fps, 29.97 tbr, 90k tbn\n",
         true, "00:01:00.000", 60000, 1798, "mpeg2video (Main)", "720x480 [SAR 8:9 DAR 4:3]",
         29.97},
        {"fallback pattern reads the rate",
         "  Duration: 00:00:02.00, start: 0.000000, bitrate: N/A\n"
         "    Stream #0:0: Video: rawvideo, rgb24, 64x64, 25 fps, 25 tbr\n",
         true, "00:00:02.000", 2000, 50, "rawvideo", "64x64", 25.0},
        {"1k fps found only by the fallback",
         "  Duration: 00:00:02.00, start: 0.000000, bitrate: N/A\n"
         "    Stream #0:0: Video: rawvideo, rgb24, 64x64, 1k fps, 1k tbr\n",
         true, "00:00:02.000", 2000, 0, "rawvideo", "64x64", -1.0},
        {"video stream after the audio stream",
         "  Duration: 00:00:04.00, start: 0.000000, bitrate: 700 kb/s\n"
         "    Stream #0:0: Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s (default)\n"
         "    Stream #0:1: Video: h264 (High), yuv420p(progressive), 640x360, 500 kb/s, 30 fps, "
         "30 tbr\n",
         true, "00:00:04.000", 4000, 120, "h264 (High)", "640x360", 30.0},
        {"duration of 24 hours",
         "  Duration: 24:00:00.00, start: 0.000000, bitrate: 128 kb/s\n"
         "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n",
         false, "24:00:00.000", 0, 0, "", "", 0.0},
        {"longest readable duration",
         "  Duration: 23:59:59.99, start: 0.000000, bitrate: 128 kb/s\n", true, "23:59:59.990",
         86399990, 0, "", "", 0.0},
        {"three fraction digits not padded",
         "  Duration: 00:00:01.234, start: 0.000000, bitrate: 128 kb/s\n", true, "00:00:01.234",
         1234, 0, "", "", 0.0},
        {"one fraction digit", "  Duration: 00:00:01.5, start: 0.0, bitrate: 1 kb/s\n", true,
         "00:00:01.500", 1500, 0, "", "", 0.0},
        {"four fraction digits unreadable", "  Duration: 00:00:01.2345, start: 0.0\n", false,
         "00:00:01.2345", 0, 0, "", "", 0.0},
        {"audio only",
         "  Duration: 00:00:03.00, start: 0.025057, bitrate: 128 kb/s\n"
         "    Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n",
         true, "00:00:03.000", 3000, 0, "", "", 0.0},
        {"no start on the duration line",
         "  Duration: 00:00:01.00, bitrate: 1411 kb/s\n"
         "    Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, stereo, s16, 1411 "
         "kb/s\n",
         true, "00:00:01.000", 1000, 0, "", "", 0.0},
        {"duration N/A",
         "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
         "    Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p(tv, progressive), 160x120 [SAR "
         "1:1 DAR 4:3], 25 fps, 25 tbr, 1k tbn\n",
         true, "N/A", 0, 0, "mpeg4 (Simple Profile)", "160x120 [SAR 1:1 DAR 4:3]", 25.0},
        {"nothing useful", "At least one output file must be specified\n", false, "", 0, 0, "", "",
         0.0},
    };
    for (const InfoCase& c : cases) {
        // A new object for each row, because an unreadable duration leaves the earlier
        // milliseconds in place and would carry a value over from the row before.
        TVideoInfo info;
        EXPECT_EQ(GetVideoInfo(QString::fromUtf8(c.text), info), c.result) << c.name;
        // The fields are compared even when the call returned false, so the texts found before the
        // failure are part of what is fixed here.
        EXPECT_EQ(info.Duration, QString::fromUtf8(c.duration)) << c.name;
        EXPECT_EQ(info.DurationMSec, c.durationMSec) << c.name;
        EXPECT_EQ(info.FramesCount, c.framesCount) << c.name;
        EXPECT_EQ(info.VideoCodec, QString::fromUtf8(c.videoCodec)) << c.name;
        EXPECT_EQ(info.FrameSize, QString::fromUtf8(c.frameSize)) << c.name;
        EXPECT_DOUBLE_EQ(info.FPS, c.fps) << c.name;
    }
}

// The codec runs up to the first comma after "Audio: ", parentheses included, and the number
// before "Hz" is the sampling rate. With several audio streams the first one counts, wherever the
// video stream stands. The "dts" row has no rate of its own and must give 0; the "1000 Hz" on the
// following line belongs to another stream.
TEST(GetVideoInfo, FirstAudioStreamGivesCodecAndSamplingRate) {
    const struct {
        const char* text;
        const char* codec;
        int rate;
    } cases[] = {
        {"  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 "
         "kb/s (default)\n",
         "aac (LC) (mp4a / 0x6134706D)", 44100},
        {"  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 8000 Hz, mono, s16, 128 "
         "kb/s\r\n",
         "pcm_s16le ([1][0][0][0] / 0x0001)", 8000},
        {"  Stream #0:0: Video: vp9, yuv420p(tv), 640x360, 25 fps\n"
         "  Stream #0:1: Audio: opus, 48000 Hz, stereo, fltp (default)\n"
         "  Stream #0:2: Audio: mp3, 44100 Hz, stereo, fltp\n",
         "opus", 48000},
        {"  Stream #0:1: Audio: dts\n  Stream #0:2: Video: h264, 1000 Hz, x\n", "dts", 0},
        {"  Stream #0:0: Video: h264, yuv420p, 64x64, 25 fps\n", "", 0},
    };
    for (const auto& c : cases) {
        TVideoInfo info;
        // The result is not checked: these texts have no duration line, and the audio fields must
        // be filled all the same.
        GetVideoInfo(QString::fromUtf8(c.text), info);
        EXPECT_EQ(info.AudioCodec, QString::fromUtf8(c.codec)) << c.text;
        EXPECT_EQ(info.AudioSamplingRate, c.rate) << c.text;
    }
}

TEST(GetVideoInfo, WritesOnlyItsOwnFields) {
    TVideoInfo info;
    // The fields get values that the text below does not contain, so a field that is cleared or
    // overwritten by mistake shows up in the comparison.
    info.DurationMSec = 4242;
    info.FrameWidth = 1;
    info.FrameHeight = 2;
    info.VideoBitrate = 3;
    info.AudioCodec = QStringLiteral("aac");
    info.AudioSamplingRate = 44100;
    info.Stereo = true;
    info.Mono = true;
    info.FPS = 12.0;
    // Copied before the call: whatever is not assigned again below is expected to come through
    // unchanged, including the audio fields, as the text names no audio stream.
    TVideoInfo expected = info;

    // An unreadable duration keeps the earlier milliseconds; the frame rate is always reset.
    EXPECT_TRUE(GetVideoInfo(QStringLiteral("Duration: N/A, start: 0.0\n"), info));
    expected.Duration = QStringLiteral("N/A");
    expected.FPS = 0.0;
    expected.FramesCount = 0;
    // Compares the whole structure at once instead of field by field.
    EXPECT_EQ(info, expected);
}

TEST(GetVideoInfo, FrameCountRoundsHalvesToEven) {
    // Puts the duration and the rate into a minimal two-line text and hands back the frame count
    // alone.
    const auto frames = [](const char* duration, const char* fps) {
        TVideoInfo info;
        GetVideoInfo(QStringLiteral("Duration: %1, start: 0.0\nVideo: x, y, 8x8, 1 kb/s, %2 fps\n")
                         .arg(QString::fromUtf8(duration), QString::fromUtf8(fps)),
                     info);
        return info.FramesCount;
    };
    // Half a second at 5 fps is 2.5 frames. Rounding halves up would give 3; the even neighbour is
    // 2, while 3.5 goes up to 4.
    EXPECT_EQ(frames("00:00:00.500", "5"), 2);  // 2.5
    EXPECT_EQ(frames("00:00:00.500", "7"), 4);  // 3.5
    EXPECT_EQ(frames("00:00:00.100", "16"), 2); // 1.6
    // Far beyond the 32-bit range: kept at its top.
    EXPECT_EQ(frames("23:00:00.00", "1e9"), 2147483647);
}

TEST(GetVideoInfo, LogsItsSteps) {
    const QString good =
        QStringLiteral("  Duration: 00:00:01.5, start: 0.0, bitrate: 1 kb/s\n"
                       "    Stream #0:0: Video: rawvideo, rgb24, 64x64, 25 fps, 25 tbr\n");
    {
        // Outside debug mode nothing reaches the sink.
        QStringList lines;
        // The sink holds a reference to the local list, so it must be taken out again before this
        // block ends.
        SetLogSink([&lines](const QString& line) { lines << line; });
        TVideoInfo info;
        GetVideoInfo(good, info);
        SetLogSink(nullptr);
        EXPECT_TRUE(lines.isEmpty());
    }

    // Created after the block above, which sets and clears the sink itself. With the capture in
    // place, the same text that was silent before yields its steps.
    LogCapture log;
    TVideoInfo info;
    GetVideoInfo(good, info);
    // The duration is logged in its padded form, so the padding happens before this message.
    EXPECT_EQ(log.Texts(),
              (QStringList{"GetVideoInfo()", "Duration found: 00:00:01.500", "FPS found: 25"}));

    // Emptied before each further call so that a list holds the lines of one call.
    log.Clear();
    info = {};
    GetVideoInfo(QStringLiteral("  Duration: N/A, start: 0.0, bitrate: N/A\n"
                                "    Stream #0:0: Video: rawvideo, rgb24, 64x64, 1k fps\n"),
                 info);
    // Both failures appear in one list: an unreadable duration does not stop the search for the
    // frame rate.
    EXPECT_EQ(log.Texts(), (QStringList{"GetVideoInfo()", "Duration found: N/A",
                                        "TryStrToTime(N/A) FAILED!", "TryStrToFloat(1k) FAILED!"}));

    log.Clear();
    info = {};
    GetVideoInfo(QStringLiteral("  Duration: 24:00:00.00, start: 0.0\n"), info);
    // The padded text is also what the time reader gets, as the failure message shows.
    EXPECT_EQ(log.Texts(), (QStringList{"GetVideoInfo()", "Duration found: 24:00:00.000",
                                        "TryStrToTime(24:00:00.000) FAILED!"}));

    log.Clear();
    info = {};
    GetVideoInfo(QStringLiteral("nothing\n"), info);
    // Without a duration line there is a message of its own, and no attempt to read a time is
    // logged.
    EXPECT_EQ(log.Texts(), (QStringList{"GetVideoInfo()", "Failed to get video duration"}));
}

// ---------------------------------------------------------------------------------------------
// Lines of a conversion and texts of the output check

TEST(EncoderLines, ProgressAndWriteErrors) {
    // A statistics line may begin with "frame=" or, without video, with "size=". Write errors are
    // recognised by what failed: writing the trailer, closing the file, writing a frame or muxing
    // a packet. Complaints about the input, even one starting with "Error while decoding", must
    // not be taken for them.
    const struct {
        const char* line;
        bool progress;
        bool writeError;
    } cases[] = {
        {"frame=   26 fps=0.0 q=2.0 Lsize=  57kB time=00:00:01.00 bitrate= 464.4kbits/s\r", true,
         false},
        {"size=  21kB time=00:00:02.27 bitrate=  74.2kbits/s speed=7.47x", true, false},
        {"Error writing trailer of /o/A1.mkv: No space left on device", false, true},
        {"Error closing file /o/A1.mkv: No space left on device", false, true},
        {"av_interleaved_write_frame(): No space left on device", false, true},
        {"[mp4 @ 0x55d1] Error muxing a packet", false, true},
        {"[mpeg4 @ 0x55ff] ac-tex damaged at 16 7", false, false},
        {"/in/a.avi: Invalid data found when processing input", false, false},
        {"Error while decoding stream #0:0: Invalid data found when processing input", false,
         false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // Both tests run on each line, so a line of one kind is also shown not to pass for the
        // other.
        EXPECT_EQ(IsProgressLine(QString::fromUtf8(c.line)), c.progress) << c.line;
        EXPECT_EQ(IsOutputWriteError(QString::fromUtf8(c.line)), c.writeError) << c.line;
    }
}

// What the encoder printed with "-v level+info" for a conversion of a one-second clip (its input
// header, the stream mapping, the output header, two statistics lines and what follows them).
const char kLevelledConversion[] =
    "[warning] Guessed Channel Layout for Input Stream #0.1 : mono\n"
    "[info] Input #0, matroska,webm, from 's.mkv':\n"
    "[info]   Metadata:\n"
    "[info]     ENCODER         : Lavf59.27.100\n"
    "[info]   Duration: 00:00:01.00, start: 0.000000, bitrate: 1094 kb/s\n"
    "[info]   Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p(tv, progressive), 320x240 "
    "[SAR 1:1 DAR 4:3], 25 fps, 25 tbr, 1k tbn\n"
    "[info]     Metadata:\n"
    "[info]       DURATION        : 00:00:01.000000000\n"
    "[info]   Stream #0:1: Audio: pcm_s16le, 44100 Hz, mono, s16, 705 kb/s\n"
    "[info] Stream mapping:\n"
    "[info]   Stream #0:0 -> #0:0 (mpeg4 (native) -> mpeg4 (native))\n"
    "[info]   Stream #0:1 -> #0:1 (pcm_s16le (native) -> aac (native))\n"
    "[info] Press [q] to stop, [?] for help\n"
    "[info] Output #0, mp4, to '/tmp/o.mp4':\n"
    "[info]   Stream #0:0: Video: mpeg4 (mp4v / 0x7634706D), yuv420p(tv, progressive), 320x240 "
    "[SAR 1:1 DAR 4:3], q=2-31, 200 kb/s, 25 fps, 12800 tbn\n"
    "[info]   Stream #0:1: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s\n"
    "[info] frame=    1 fps=0.0 q=4.7 size=       0kB time=00:00:00.04 bitrate=   7.6kbits/s "
    "speed=1.03x    \r"
    "[info] frame=   25 fps=0.0 q=1.6 Lsize=      56kB time=00:00:01.02 bitrate= 448.7kbits/s "
    "speed=3.91x    \n"
    "[info] video:45kB audio:9kB subtitle:0kB other streams:0kB global headers:0kB muxing "
    "overhead: 4.301115%\n"
    "[aac @ 0x560cdf389b80] [info] Qavg: 1558.689\n";

// A level is recognised at the start of the line or right after a component such as "[mp4 @
// 0x55d1]". The level and the blank behind it are removed, while the component stays in the text.
// Other brackets are not skipped: "[SAR 1:1 DAR 4:3] [info] x" is kept whole, and so is a bare
// "[info]".
TEST(EncoderLines, LevelsAreTakenOffAndTheInputHeaderIsRead) {
    const struct {
        const char* line;
        TEncoderLevel level;
        const char* text;
    } cases[] = {
        {"[info]   Duration: 00:00:01.00", TEncoderLevel::Info, "  Duration: 00:00:01.00"},
        {"[mp4 @ 0x55d1] [error] Error writing trailer of x.mp4: No space left on device",
         TEncoderLevel::Error,
         "[mp4 @ 0x55d1] Error writing trailer of x.mp4: No space left on device"},
        {"[fatal] Unknown encoder 'x'", TEncoderLevel::Fatal, "Unknown encoder 'x'"},
        {"[warning] Guessed Channel Layout", TEncoderLevel::Warning, "Guessed Channel Layout"},
        {"[panic] p", TEncoderLevel::Panic, "p"},
        {"[verbose] v", TEncoderLevel::Verbose, "v"},
        // Without a level: a continued message, or a run without levels; kept as it is.
        {"  Stream #0:0", TEncoderLevel::Unknown, "  Stream #0:0"},
        {"[mp4 @ 0x55d1] Error writing trailer", TEncoderLevel::Unknown,
         "[mp4 @ 0x55d1] Error writing trailer"},
        {"[SAR 1:1 DAR 4:3] [info] x", TEncoderLevel::Unknown, "[SAR 1:1 DAR 4:3] [info] x"},
        {"[info]", TEncoderLevel::Unknown, "[info]"},
        {"", TEncoderLevel::Unknown, ""},
    };
    for (const auto& c : cases) {
        const TEncoderLine split = SplitEncoderLevel(c.line);
        EXPECT_EQ(split.Level, c.level) << c.line;
        EXPECT_EQ(split.Text, c.text) << c.line;
    }
    // A line without a level does not count as an error, which matters for runs that print no
    // levels at all.
    EXPECT_TRUE(IsErrorLevel(TEncoderLevel::Error) && IsErrorLevel(TEncoderLevel::Fatal));
    EXPECT_FALSE(IsErrorLevel(TEncoderLevel::Warning) || IsErrorLevel(TEncoderLevel::Info) ||
                 IsErrorLevel(TEncoderLevel::Unknown));

    // The input's header: the lines before the first that ends it, without their levels.
    QString header;
    QString ending;
    // Statistics lines end with a carriage return alone, so both characters separate lines.
    for (const QString& line : QString(kLevelledConversion).split(QRegularExpression("[\r\n]"))) {
        const QString text = SplitEncoderLevel(line).Text;
        // Checked before the line is added, which keeps the ending line and the output's own
        // streams out of the header.
        if (EndsInputHeader(text)) {
            ending = text;
            break;
        }
        // The split removed the line break; it is put back because the stream and duration details
        // are looked up in separate lines.
        header += text + '\n';
    }
    // Shows that the loop stopped at the right line and did not simply run out of text.
    EXPECT_EQ(ending, "Stream mapping:");
    EXPECT_TRUE(HasStreamInfo(header));
    TVideoInfo info;
    ASSERT_TRUE(GetVideoInfo(header, info));
    EXPECT_EQ(info.DurationMSec, 1000);
    // These are the input's values. The output section of the same text names "mpeg4 (mp4v /
    // 0x7634706D)" and "aac (LC)", so taking in too much or the wrong part would be noticed.
    EXPECT_EQ(info.VideoCodec, "mpeg4 (Simple Profile)");
    EXPECT_EQ(info.FrameSize, "320x240 [SAR 1:1 DAR 4:3]");
    EXPECT_EQ(info.FPS, 25.0);
    EXPECT_EQ(info.AudioCodec, "pcm_s16le");
    EXPECT_EQ(info.AudioSamplingRate, 44100);
    // The header also ends at the output's header or at a statistics line, so its end is found
    // without a "Stream mapping:" line.
    for (const char* line :
         {"[info] Output #0, mp4, to 'o.mp4':",
          "[info] frame=    1 fps=0.0 q=4.7 size=       0kB time=00:00:00.04 "}) {
        EXPECT_TRUE(EndsInputHeader(SplitEncoderLevel(line).Text)) << line;
    }
}

// A stream line decides. An unknown duration does not matter, and an input line with a readable
// duration but no stream is not enough.
TEST(EncoderLines, StreamInformation) {
    EXPECT_TRUE(HasStreamInfo("Input #0, h264, from 'o.h264':\n  Duration: N/A, bitrate: N/A\n"
                              "  Stream #0:0: Video: h264 (High), yuv420p, 320x240, 25 fps\n"));
    EXPECT_FALSE(HasStreamInfo("o.pcm: Invalid data found when processing input\n"));
    EXPECT_FALSE(HasStreamInfo("Input #0, avi, from 'a.avi':\n  Duration: 00:00:01.00\n"));
    EXPECT_FALSE(HasStreamInfo(""));
}

// Here the fields count from the right, unlike in ReadTimeText: "01:30" is 90 seconds, not an hour
// and a half. A bare number means seconds, and "s" or "ms" may follow it. Negative values and 60
// or more seconds after a colon are refused.
TEST(EncoderLines, DurationOptionsAndTimes) {
    const struct {
        const char* text;
        bool ok;
        qint64 ms;
    } cases[] = {
        {"40", true, 40000},  {"1.5", true, 1500},    {"90s", true, 90000},
        {"500ms", true, 500}, {"01:30", true, 90000}, {"0:01:30.5", true, 90500},
        {"", false, -1},      {"abc", false, -1},     {"-3", false, -1},
        {"1:99", false, -1},
    };
    for (const auto& c : cases) {
        qint64 ms = -1;
        EXPECT_EQ(ReadDurationOption(QString::fromUtf8(c.text), ms), c.ok) << c.text;
        // What a failed read leaves in the variable is not fixed by this test.
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
    // Tenths are cut off, not rounded: 1299 ms gives 1.2, not 1.3.
    EXPECT_EQ(TimeTextTenths(1299), "00:00:01.2");
    EXPECT_EQ(TimeTextTenths(3600000 + 61000), "01:01:01.0");
    // Negative times are shown as zero.
    EXPECT_EQ(TimeTextTenths(-5), "00:00:00.0");
}

// ---------------------------------------------------------------------------------------------
// ParseProgressTime

TEST(ParseProgressTime, Cases) {
    // A plain number after "time=" is in seconds, so "time=12" is 12000 ms, whereas ReadTimeText
    // would take "12" for hours. A small negative time such as -2.5 succeeds with position 0, but
    // a negative time in clock form fails.
    const struct {
        const char* line;
        bool ok;
        qint64 position;
    } cases[] = {
        {"frame=   25 fps=0.0 q=-1.0 size=  13kB time=00:00:02.50 bitrate= 42.1kbits/s "
         "speed=50x\r",
         true, 2500},
        {"size=1kB time=2.5 bitrate=1", true, 2500},
        {"size=1kB TIME=00:01:00.00 bitrate=1\r", true, 60000},
        {"size=1kB time=12 bitrate=1", true, 12000},
        // Cut at a chunk boundary: no blank after the time, but blanks before it.
        {"frame= 1 size= 0kB time=00:00:0", true, 0},
        {"size=0kB time=00:00:00.00 bitrate=N/A", true, 0},
        {"size=0kB time=N/A bitrate=N/A", false, 0},
        {"size=0kB time=-577014:32:22.77 bitrate=N/A", false, 0},
        {"size=0kB time=-2.5 bitrate=N/A", true, 0},
        {"frame= 1 fps=0.0 q=0.0 size= 0kB", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // Unlike in ReadTimeText, a failure must overwrite the -7: the failing rows expect 0.
        qint64 position = -7;
        EXPECT_EQ(ParseProgressTime(QString::fromUtf8(c.line), position), c.ok) << c.line;
        EXPECT_EQ(position, c.position) << c.line;
    }
}

TEST(ParseProgressSpeed, Cases) {
    // The number has to be followed by "x", which protects against a value cut in two: "speed=1.2"
    // might go on with further digits. Blanks before the number are skipped, and exponents are
    // read, so "1.01e+03x" is 1010. A speed of zero is reported as a failure, so a successful read
    // can be used as a divisor.
    const struct {
        const char* line;
        bool ok;
        double speed;
    } cases[] = {
        {"frame=   25 fps=0.0 q=-1.0 size=  13kB time=00:00:02.50 bitrate= 42.1kbits/s "
         "speed=50x\r",
         true, 50.0},
        {"size=  256kB time=00:00:10.00 bitrate= 209.7kbits/s speed=2.35x    ", true, 2.35},
        // Padded on the left, as the encoder prints a short number.
        {"size=0kB time=00:00:00.50 bitrate=N/A speed= 0.5x\r", true, 0.5},
        {"size=0kB time=00:00:01.00 bitrate=N/A speed=1.01e+03x", true, 1010.0},
        {"size=0kB time=N/A bitrate=N/A speed=N/A    \r", false, 0.0},
        {"size=0kB time=00:00:00.00 bitrate=N/A speed=   0x", false, 0.0},
        // Cut at a chunk boundary before the "x".
        {"size=0kB time=00:00:01.00 bitrate=N/A speed=1.2", false, 0.0},
        {"frame= 1 fps=0.0 q=0.0 size= 0kB time=00:00:01.00", false, 0.0},
    };
    for (const auto& c : cases) {
        // As with the position, a failure sets the value to 0 instead of leaving the -7.
        double speed = -7.0;
        EXPECT_EQ(ParseProgressSpeed(QString::fromUtf8(c.line), speed), c.ok) << c.line;
        EXPECT_DOUBLE_EQ(speed, c.speed) << c.line;
    }
}

// ---------------------------------------------------------------------------------------------
// GetVideoInfo on what the real encoder prints

class OutputParserMedia : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no clip is written without a valid
    // directory.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // Runs the information query on the file and parses its output.
    static bool Info(const QString& path, TVideoInfo& info, QString& output) {
        // The raw output is handed back as well, so that the checks can print it when the
        // encoder's wording is not what they expect.
        output = QString::fromLocal8Bit(testmedia::InfoOutput(path));
        return GetVideoInfo(output, info);
    }

    static void Make(const QString& path, const QStringList& args) {
        QByteArray errors;
        // The output path goes last, after the options that apply to it, and "-y" keeps the
        // encoder from asking before it overwrites a file. Its error output is shown if the run
        // fails.
        const bool made =
            testmedia::RunFfmpeg(QStringList{"-y"} + args + QStringList{path}, &errors);
        EXPECT_TRUE(made) << errors.toStdString();
    }

    // One second of generated picture at 25 fps, so no media files have to be kept with the tests.
    static QStringList TestPicture() {
        return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1"};
    }

    static QStringList Sine() {
        return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};
    }

private:
    // Deletes the directory with its clips when the fixture is destroyed, after each test.
    QTemporaryDir dir_;
};

// The readable duration, checked against its own text.
void ExpectDurationNear(const TVideoInfo& info, qint64 ms) {
    // Exactly three fraction digits are required, even though the encoder prints two: this is the
    // padded form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(info.Duration)
                    .hasMatch())
        << info.Duration.toStdString();
    qint64 fromText = 0;
    EXPECT_TRUE(ReadTimeText(info.Duration, fromText));
    // The milliseconds must be those of the text itself. The nominal length is compared with a
    // margin of 100 ms, because encoding can make a clip slightly longer or shorter than asked
    // for.
    EXPECT_EQ(info.DurationMSec, fromText);
    EXPECT_NEAR(static_cast<double>(info.DurationMSec), static_cast<double>(ms), 100.0);
}

TEST_F(OutputParserMedia, VideoAndAudio) {
    const QString clip = Path("clip.mp4");
    ASSERT_TRUE(testmedia::MakeClip(clip, 1.0));
    TVideoInfo info;
    QString output;
    ASSERT_TRUE(Info(clip, info, output)) << output.toStdString();
    ExpectDurationNear(info, 1000);
    EXPECT_TRUE(info.VideoCodec.startsWith(QStringLiteral("mpeg4"))) << output.toStdString();
    EXPECT_EQ(info.FrameSize, QStringLiteral("160x120 [SAR 1:1 DAR 4:3]")) << output.toStdString();
    EXPECT_DOUBLE_EQ(info.FPS, 25.0);
    // 25 frames a second are 0.025 a millisecond, so 1000 ms give 25 frames. The count is worked
    // out from the duration that was read, which may differ from the nominal second.
    EXPECT_EQ(info.FramesCount, std::lround(static_cast<double>(info.DurationMSec) * 0.025));
    EXPECT_FALSE(info.AudioCodec.isEmpty()) << output.toStdString();
    EXPECT_GT(info.AudioSamplingRate, 0) << output.toStdString();
}

TEST_F(OutputParserMedia, AudioOnly) {
    const QString mp3 = Path("tone.mp3");
    ASSERT_TRUE(testmedia::MakeClip(mp3, 1.0, false, true));
    const QString wav = Path("tone.wav");
    Make(wav, Sine());
    for (const QString& file : {mp3, wav}) {
        // New for each file, so that the empty video fields below cannot come from the other one.
        TVideoInfo info;
        QString output;
        EXPECT_TRUE(Info(file, info, output)) << output.toStdString();
        ExpectDurationNear(info, 1000);
        EXPECT_TRUE(info.VideoCodec.isEmpty()) << output.toStdString();
        EXPECT_TRUE(info.FrameSize.isEmpty()) << output.toStdString();
        EXPECT_EQ(info.FPS, 0.0);
        EXPECT_EQ(info.FramesCount, 0);
        // The WAV file keeps the 44100 Hz of the generated tone; the MP3 clip from MakeClip has
        // 48000 Hz. Two different rates show that the value is read from the output.
        EXPECT_EQ(info.AudioSamplingRate, file == wav ? 44100 : 48000) << output.toStdString();
    }
}

TEST_F(OutputParserMedia, VideoOnly) {
    // Matroska prints the pixel format with commas inside parentheses.
    const QString clip = Path("clip.mkv");
    ASSERT_TRUE(testmedia::MakeClip(clip, 2.0, true, false, QStringLiteral("320x240")));
    TVideoInfo info;
    QString output;
    ASSERT_TRUE(Info(clip, info, output)) << output.toStdString();
    ExpectDurationNear(info, 2000);
    EXPECT_TRUE(info.VideoCodec.startsWith(QStringLiteral("mpeg4"))) << output.toStdString();
    EXPECT_EQ(info.FrameSize, QStringLiteral("320x240 [SAR 1:1 DAR 4:3]")) << output.toStdString();
    EXPECT_DOUBLE_EQ(info.FPS, 25.0);
    EXPECT_EQ(info.FramesCount, std::lround(static_cast<double>(info.DurationMSec) * 0.025));
}

TEST_F(OutputParserMedia, DurationNotAvailable) {
    // A live Matroska stream ("Duration: N/A, start: ...") and a bare JPEG stream
    // ("Duration: N/A, bitrate: N/A").
    const QString live = Path("live.mkv");
    Make(live, TestPicture() + QStringList{"-c:v", "mpeg4", "-live", "1"});
    const QString mjpeg = Path("pictures.mjpeg");
    Make(mjpeg, TestPicture() + QStringList{"-c:v", "mjpeg"});

    for (const QString& file : {live, mjpeg}) {
        // Made anew for each file, so the message looked for below must come from this file's
        // call.
        LogCapture log;
        TVideoInfo info;
        QString output;
        // An unavailable duration is still a success, so callers have to look at the milliseconds
        // before they use the length.
        EXPECT_TRUE(Info(file, info, output)) << output.toStdString();
        EXPECT_EQ(info.Duration, QStringLiteral("N/A")) << output.toStdString();
        EXPECT_EQ(info.DurationMSec, 0);
        EXPECT_TRUE(log.Texts().contains(QStringLiteral("TryStrToTime(N/A) FAILED!")));
        EXPECT_EQ(info.FrameSize, QStringLiteral("160x120 [SAR 1:1 DAR 4:3]"))
            << output.toStdString();
        EXPECT_DOUBLE_EQ(info.FPS, 25.0) << output.toStdString();
        // The rate is known, but with a length of 0 ms no frames can be counted.
        EXPECT_EQ(info.FramesCount, 0);
    }
}

} // namespace
