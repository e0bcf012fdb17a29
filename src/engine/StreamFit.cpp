/*
 * Decides whether the first video and the first audio stream of an input can be copied into the
 * output or must be encoded, and rewrites the arguments for the copied ones. DecideStreamFit reads
 * the arguments into one TOptions and runs a chain of checks per stream. A check answers with the
 * reason against a copy, and an empty string means it found none; the first reason found ends the
 * chain and becomes the text shown. A value that is missing or cannot be judged generally counts
 * as a reason to encode. CopyStreamArguments comes second and needs the decisions made from the
 * same arguments.
 */
#include "StreamFit.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Options whose value concerns only how the encoder works, never what a copied stream must be.
const QSet<QString>& EncoderTuning() {
    // These must still be listed although no check looks at their values: ReadOptions treats an
    // unlisted name as a reason to encode everything. The two tag options are absent from
    // VideoEncoding, so they stay in the arguments when the video is copied.
    static const QSet<QString> options{QStringLiteral("-preset"),   QStringLiteral("-deadline"),
                                       QStringLiteral("-cpu-used"), QStringLiteral("-row-mt"),
                                       QStringLiteral("-minrate"),  QStringLiteral("-bufsize"),
                                       QStringLiteral("-tag:v"),    QStringLiteral("-vtag")};
    return options;
}

// The options the decision knows, with a value. Every other option means encode.
const QSet<QString>& KnownValued() {
    // Listing an option here promises that a check looks at it or that it does not matter to a
    // copied stream. One added without a check in VideoProblem or AudioProblem would be ignored
    // for copied streams. The last two, -movflags and -id3v2_version, concern the container, so
    // they have no check and stay in the arguments.
    static const QSet<QString> options{
        QStringLiteral("-c:v"),          QStringLiteral("-profile:v"), QStringLiteral("-level"),
        QStringLiteral("-pix_fmt"),      QStringLiteral("-b:v"),       QStringLiteral("-maxrate"),
        QStringLiteral("-vf"),           QStringLiteral("-fpsmax"),    QStringLiteral("-r"),
        QStringLiteral("-x265-params"),  QStringLiteral("-c:a"),       QStringLiteral("-b:a"),
        QStringLiteral("-ar"),           QStringLiteral("-ac"),        QStringLiteral("-movflags"),
        QStringLiteral("-id3v2_version")};
    return options;
}

// Options that change or limit each stream: they mean encode for the streams they touch.
const QHash<QString, QString>& VideoChanging() {
    // The key is the option and the value is the reason reported. The option's presence alone
    // decides, whatever number follows it, since the stream's own B-frames and keyframe distance
    // are not compared.
    static const QHash<QString, QString> options{
        {QStringLiteral("-bf"), QStringLiteral("the profile sets the B-frames")},
        {QStringLiteral("-g"), QStringLiteral("the profile sets the keyframe distance")}};
    return options;
}
const QHash<QString, QString>& AudioChanging() {
    static const QHash<QString, QString> options{
        {QStringLiteral("-af"), QStringLiteral("the profile filters the sound")},
        {QStringLiteral("-q:a"), QStringLiteral("the profile sets an audio quality")},
        {QStringLiteral("-sample_fmt"), QStringLiteral("the profile sets the sample format")}};
    return options;
}

// What the options tell each kind's encoder: dropped for a stream that is copied.
const QSet<QString>& VideoEncoding() {
    // CopyStreamArguments removes each of these together with the argument after it, so only
    // options that take a value belong here. -bf and -g are not needed: with either of them
    // present the video is never copied.
    static const QSet<QString> options{
        QStringLiteral("-c:v"),     QStringLiteral("-profile:v"), QStringLiteral("-level"),
        QStringLiteral("-pix_fmt"), QStringLiteral("-b:v"),       QStringLiteral("-maxrate"),
        QStringLiteral("-minrate"), QStringLiteral("-bufsize"),   QStringLiteral("-vf"),
        QStringLiteral("-fpsmax"),  QStringLiteral("-r"),         QStringLiteral("-x265-params"),
        QStringLiteral("-preset"),  QStringLiteral("-deadline"),  QStringLiteral("-cpu-used"),
        QStringLiteral("-row-mt")};
    return options;
}
const QSet<QString>& AudioEncoding() {
    static const QSet<QString> options{QStringLiteral("-c:a"), QStringLiteral("-b:a"),
                                       QStringLiteral("-ar"), QStringLiteral("-ac")};
    return options;
}

// Options without a value, kept apart so that the argument after them is read as a name of its
// own. DecideStreamFit looks up -vn and -an; -sn and -dn are accepted and change nothing in the
// decision.
const QSet<QString>& Flags() {
    static const QSet<QString> flags{QStringLiteral("-sn"), QStringLiteral("-dn"),
                                     QStringLiteral("-vn"), QStringLiteral("-an")};
    return flags;
}

// The options read from the arguments: the last value of each, and what rules a copy out.
struct TOptions {
    QHash<QString, QString> Values;
    QSet<QString> Flags;
    // Applies to video and audio alike and is reported ahead of VideoChange and AudioChange, which
    // touch one kind each.
    QString Unknown;     // why no stream can be copied
    QString VideoChange; // why the video cannot be copied whatever it is
    QString AudioChange; // the same for the audio

    // An absent option gives an empty string, the same as an option given an empty value, so
    // callers that must tell the two apart ask Has first.
    QString Value(const char* name) const { return Values.value(QLatin1String(name)); }
    bool Has(const char* name) const { return Values.contains(QLatin1String(name)); }
};

// Walks the arguments as names and values. An option given twice keeps its last value, as the
// insertion into the hash replaces the earlier one, while VideoChange and AudioChange keep the
// first reason met.
TOptions ReadOptions(const QStringList& arguments) {
    TOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (Flags().contains(name)) {
            options.Flags.insert(name);
            continue;
        }
        const bool valued = KnownValued().contains(name) || EncoderTuning().contains(name) ||
                            VideoChanging().contains(name) || AudioChanging().contains(name) ||
                            name == QStringLiteral("-t");
        // An unlisted name is not known to take a value, so the loop moves on by one and may meet
        // its value as the next name. Keeping the first reason makes the message name the option
        // and not that value. A listed option at the very end, with no value after it, lands here
        // too.
        if (!valued || i + 1 >= arguments.size()) {
            if (options.Unknown.isEmpty()) {
                options.Unknown = QStringLiteral("the option %1 is not one a copy keeps").arg(name);
            }
            continue;
        }
        const QString value = arguments[++i];
        options.Values.insert(name, value);
        // The length limit replaces a reason found earlier, so it is the one reported unless a
        // later argument limits the length again. A copy is ruled out for both streams, whatever
        // the length given.
        if (name == QStringLiteral("-t")) {
            options.Unknown = QStringLiteral("the profile limits the length");
        } else if (VideoChanging().contains(name) && options.VideoChange.isEmpty()) {
            options.VideoChange = VideoChanging().value(name);
        } else if (AudioChanging().contains(name) && options.AudioChange.isEmpty()) {
            options.AudioChange = AudioChanging().value(name);
        }
    }
    return options;
}

// The codecs each container takes as they are, by the output's extension.
const QSet<QString>* ContainerCodecs(const QString& extension) {
    static const QSet<QString> mp4{"h264", "hevc", "mpeg4", "av1",  "vp9",
                                   "aac",  "mp3",  "ac3",   "alac", "opus"};
    static const QSet<QString> matroska{"h264",   "hevc", "mpeg4",      "vp8",  "vp9", "av1",
                                        "theora", "ffv1", "mpeg2video", "aac",  "mp3", "ac3",
                                        "flac",   "opus", "vorbis",     "alac", "mp2", "pcm_s16le"};
    static const QSet<QString> webm{"vp8", "vp9", "av1", "opus", "vorbis"};
    static const QSet<QString> ogg{"theora", "vorbis", "opus", "flac"};
    static const QHash<QString, const QSet<QString>*> byExtension{
        {".mp4", &mp4},   {".m4v", &mp4}, {".mov", &mp4}, {".mkv", &matroska}, {".mka", &matroska},
        {".webm", &webm}, {".ogg", &ogg}, {".ogv", &ogg}, {".oga", &ogg}};
    static const QSet<QString> mp3{"mp3"};
    static const QSet<QString> m4a{"aac", "alac"};
    static const QSet<QString> flac{"flac"};
    static const QSet<QString> opus{"opus"};
    static const QHash<QString, const QSet<QString>*> audioOnly{
        {".mp3", &mp3}, {".m4a", &m4a}, {".flac", &flac}, {".opus", &opus}};
    const QString key = extension.toLower();
    if (const auto* codecs = byExtension.value(key)) {
        return codecs;
    }
    return audioOnly.value(key);
}

// The stream profiles an H.264 or H.265 profile option accepts: those every decoder of it plays.
std::optional<QSet<QString>> AcceptedProfiles(const QString& codec, const QString& option) {
    const QString wanted = option.toLower();
    if (codec == QStringLiteral("h264")) {
        if (wanted == QStringLiteral("baseline")) {
            return QSet<QString>{"Baseline", "Constrained Baseline"};
        }
        if (wanted == QStringLiteral("main")) {
            return QSet<QString>{"Constrained Baseline", "Main"};
        }
        if (wanted == QStringLiteral("high")) {
            return QSet<QString>{"Constrained Baseline", "Main", "High"};
        }
    } else if (codec == QStringLiteral("hevc")) {
        if (wanted == QStringLiteral("main")) {
            return QSet<QString>{"Main"};
        }
        if (wanted == QStringLiteral("main10")) {
            return QSet<QString>{"Main", "Main 10"};
        }
    } else if (codec == QStringLiteral("vp9") && !wanted.isEmpty() && wanted[0].isDigit()) {
        return QSet<QString>{QStringLiteral("Profile ") + wanted};
    }
    return std::nullopt;
}

// The stream's level as the number the options write ("4.1"); 0 when unknown.
double LevelNumber(const TStreamInfo& stream) {
    if (stream.Level <= 0) {
        return 0.0;
    }
    if (stream.Codec == QStringLiteral("h264")) {
        return stream.Level / 10.0;
    }
    if (stream.Codec == QStringLiteral("hevc")) {
        return stream.Level / 30.0;
    }
    return 0.0;
}

// The level the options ask for: -level, or level-idc among the H.265 parameters; 0 for none.
double WantedLevel(const TOptions& options) {
    if (options.Has("-level")) {
        return options.Value("-level").toDouble();
    }
    // The name must stand at the start or after a colon, so it is not found inside a longer
    // parameter name. "keyint=50:level-idc=4.1" gives 4.1. When both forms are present, -level
    // wins.
    static const QRegularExpression idc(QStringLiteral("(?:^|:)level-idc=([0-9.]+)"));
    const QRegularExpressionMatch match = idc.match(options.Value("-x265-params"));
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

// A frame size the profile sets through its size filter.
struct TSizeRule {
    bool Known = false; // the filter is one of the size filters this reads
    bool Exact = false; // the frame is to be exactly Width x Height; at most that otherwise
    int Width = 0;      // 0: the original size, only made even
    int Height = 0;
};

// Recognizes whole filter strings only, with both ends anchored. A filter with one more step, or
// written in another order, returns a rule with Known false, and SizeProblem then has the video
// encoded. Whoever changes how the size filters are written must change these patterns too, or
// fitting streams stop being copied.
TSizeRule SizeRuleOf(const QString& filter) {
    if (filter.isEmpty()) {
        return {true, false, 0, 0};
    }
    static const QRegularExpression even(
        QStringLiteral(R"(^scale=trunc\(iw/2\)\*2:trunc\(ih/2\)\*2$)"));
    if (even.match(filter).hasMatch()) {
        return {true, false, 0, 0};
    }
    static const QRegularExpression bound(QStringLiteral(
        R"(^scale=w=trunc\(iw\*sar/2\)\*2:h=ih,setsar=1,scale=w='?min\((\d+),iw\)'?:h='?min\((\d+),ih\)'?:force_original_aspect_ratio=decrease:force_divisible_by=2$)"));
    // The filter takes the smaller of the limit and the input's side, so it never enlarges. Limits
    // of 1280 and 720 give a rule with Exact false, under which a 640x480 frame fits as it is.
    if (const QRegularExpressionMatch match = bound.match(filter); match.hasMatch()) {
        return {true, false, match.captured(1).toInt(), match.captured(2).toInt()};
    }
    static const QRegularExpression exact(QStringLiteral(
        R"(^scale=w=trunc\(iw\*sar/2\)\*2:h=ih,setsar=1,scale=w=(\d+):h=(\d+):force_original_aspect_ratio=decrease:force_divisible_by=2$)"));
    if (const QRegularExpressionMatch match = exact.match(filter); match.hasMatch()) {
        return {true, true, match.captured(1).toInt(), match.captured(2).toInt()};
    }
    return {};
}

// Why the frame size rules a copy out; empty when it fits.
QString SizeProblem(const TStreamInfo& stream, const TSizeRule& rule) {
    if (!rule.Known) {
        return QStringLiteral("the profile filters the picture");
    }
    if (stream.Width <= 0 || stream.Height <= 0) {
        return QStringLiteral("the frame size is unknown");
    }
    const QString size = QStringLiteral("%1x%2").arg(stream.Width).arg(stream.Height);
    if (stream.Width % 2 != 0 || stream.Height % 2 != 0) {
        return size + QStringLiteral(" is not made of even sides");
    }
    if (rule.Width == 0) {
        return {};
    }
    if (!stream.SquarePixels()) {
        return QStringLiteral("its pixels are not square");
    }
    const QString wanted = QStringLiteral("%1x%2").arg(rule.Width).arg(rule.Height);
    if (rule.Exact && (stream.Width != rule.Width || stream.Height != rule.Height)) {
        return size + QStringLiteral(" is not ") + wanted;
    }
    if (stream.Width > rule.Width || stream.Height > rule.Height) {
        return size + QStringLiteral(" is larger than ") + wanted;
    }
    return {};
}

// Six significant digits without trailing zeros: 25 stays "25", and 30000/1001 becomes "29.97".
QString Number(double value) {
    return QString::number(value, 'g', 6);
}

QString Kilobits(int64_t bitsPerSecond) {
    return QStringLiteral("%1 kb/s").arg(std::llround(static_cast<double>(bitsPerSecond) / 1000));
}

// Why the stream's codec rules a copy out: not the encoder's, or not one the container takes.
QString CodecProblem(const TStreamInfo& stream, const QString& encoder, const QString& kind,
                     const QString& extension) {
    // The profile names an encoder and the stream names a codec, so the encoder is translated
    // before the two are compared: libx265 stands for hevc, and an h264 stream is refused. An
    // empty result covers both a missing encoder option and an encoder the table lacks, which get
    // different messages.
    const QString codec = CodecOfEncoder(encoder);
    if (codec.isEmpty()) {
        return encoder.isEmpty()
                   ? QStringLiteral("the profile names no %1 encoder").arg(kind)
                   : QStringLiteral("the encoder %1 is not one a copy knows").arg(encoder);
    }
    if (stream.Codec != codec) {
        return QStringLiteral("%1 is not the profile's %2").arg(stream.Codec, codec);
    }
    if (const QSet<QString>* codecs = ContainerCodecs(extension);
        !codecs || !codecs->contains(codec)) {
        return QStringLiteral("%1 cannot go in %2").arg(codec, extension);
    }
    return {};
}

// Why the video stream cannot be copied; empty when it fits.
QString VideoProblem(const TStreamInfo& stream, const TOptions& options, const QString& extension,
                     const TFitLimits& limits) {
    const QString codec = CodecOfEncoder(options.Value("-c:v"));
    if (QString problem =
            CodecProblem(stream, options.Value("-c:v"), QStringLiteral("video"), extension);
        !problem.isEmpty()) {
        return problem;
    }
    if (options.Has("-profile:v")) {
        const auto accepted = AcceptedProfiles(codec, options.Value("-profile:v"));
        if (!accepted || !accepted->contains(stream.Profile)) {
            return QStringLiteral("the profile %1 is not %2")
                .arg(stream.Profile, options.Value("-profile:v"));
        }
    }
    if (const double wanted = WantedLevel(options); wanted > 0) {
        const double level = LevelNumber(stream);
        // A stream whose level is unknown is refused, as it cannot be shown to stay within the
        // limit. The small margin absorbs rounding from the division in LevelNumber, so a level
        // equal to the wanted one passes.
        if (level <= 0 || level > wanted + 1e-6) {
            return QStringLiteral("the level %1 is above %2").arg(Number(level), Number(wanted));
        }
    }
    if (options.Has("-pix_fmt") && stream.PixelFormat != options.Value("-pix_fmt")) {
        return QStringLiteral("the pixel format %1 is not %2")
            .arg(stream.PixelFormat, options.Value("-pix_fmt"));
    }
    if (const QString size = SizeProblem(stream, SizeRuleOf(options.Value("-vf")));
        !size.isEmpty()) {
        return size;
    }
    if (options.Has("-r") || options.Has("-fpsmax")) {
        if (stream.FrameRate <= 0) {
            return QStringLiteral("the frame rate is unknown");
        }
        constexpr double kRateTolerance = 1e-3;
        const double rate = FrameRateOf(options.Value(options.Has("-r") ? "-r" : "-fpsmax"));
        // -r asks for one rate, so a slower stream fails as well as a faster one; -fpsmax only
        // sets a ceiling. The tolerance is a thousandth of the rate: against 30 it is 0.03, so
        // 30000/1001, which is 0.02997 lower, fits and 25 does not. With both options present only
        // -r is checked.
        const bool fits = options.Has("-r")
                              ? std::abs(stream.FrameRate - rate) <= rate * kRateTolerance
                              : stream.FrameRate <= rate * (1 + kRateTolerance);
        if (!fits) {
            return QStringLiteral("%1 fps is not the profile's %2")
                .arg(Number(stream.FrameRate), Number(rate));
        }
    }
    // -b:v decides when it is there and -maxrate is then not compared; -maxrate serves as the
    // bound only without it. With a tolerance of 0.10, a bound of 2500k lets streams of up to 2750
    // kb/s through. A bound that BitrateOf cannot read is 0 and refuses every stream.
    const QString boundName =
        options.Has("-b:v") ? QStringLiteral("-b:v") : QStringLiteral("-maxrate");
    if (options.Values.contains(boundName)) {
        const double bound = BitrateOf(options.Values.value(boundName));
        if (stream.Bitrate <= 0) {
            return QStringLiteral("its bitrate is unknown");
        }
        if (bound <= 0 ||
            static_cast<double>(stream.Bitrate) > bound * (1 + limits.BitrateTolerance)) {
            return QStringLiteral("%1 is above the profile's %2")
                .arg(Kilobits(stream.Bitrate), options.Values.value(boundName));
        }
    } else {
        // Without a bitrate in the options, the stream's bits per pixel and frame stand in for its
        // quality. At 1280x720 and 25 fps there are 23,040,000 pixels a second, so 4 Mbit/s gives
        // 0.174 and passes a threshold of 0.20, while 5 Mbit/s gives 0.217 and is encoded. A codec
        // without a threshold is encoded.
        const double threshold = limits.QualityBitsPerPixel ? limits.QualityBitsPerPixel(codec) : 0;
        if (threshold <= 0) {
            return QStringLiteral("no quality measure is known for %1").arg(codec);
        }
        if (stream.Bitrate <= 0 || stream.FrameRate <= 0) {
            return QStringLiteral("its bitrate is unknown");
        }
        const double bitsPerPixel =
            static_cast<double>(stream.Bitrate) /
            (static_cast<double>(stream.Width) * stream.Height * stream.FrameRate);
        if (bitsPerPixel > threshold) {
            return QStringLiteral("%1 bits per pixel is more than the profile's quality needs")
                .arg(QString::number(bitsPerPixel, 'f', 3));
        }
    }
    return {};
}

// Why the audio stream cannot be copied; empty when it fits.
QString AudioProblem(const TStreamInfo& stream, const TOptions& options, const QString& extension,
                     const TFitLimits& limits) {
    if (QString problem =
            CodecProblem(stream, options.Value("-c:a"), QStringLiteral("audio"), extension);
        !problem.isEmpty()) {
        return problem;
    }
    if (options.Has("-ar") && stream.SampleRate != options.Value("-ar").toInt()) {
        return QStringLiteral("%1 Hz is not the profile's %2 Hz")
            .arg(stream.SampleRate)
            .arg(options.Value("-ar"));
    }
    if (options.Has("-ac") && stream.Channels != options.Value("-ac").toInt()) {
        return QStringLiteral("%1 channels are not the profile's %2")
            .arg(stream.Channels)
            .arg(options.Value("-ac"));
    }
    if (options.Has("-b:a")) {
        const double bound = BitrateOf(options.Value("-b:a"));
        if (stream.Bitrate <= 0) {
            return QStringLiteral("its bitrate is unknown");
        }
        if (bound <= 0 ||
            static_cast<double>(stream.Bitrate) > bound * (1 + limits.BitrateTolerance)) {
            return QStringLiteral("%1 is above the profile's %2")
                .arg(Kilobits(stream.Bitrate), options.Value("-b:a"));
        }
    }
    return {};
}

// Leaves out what is unknown of profile and level, giving for example "h264 High 4.1, 1280x720, 25
// fps".
QString VideoSummary(const TStreamInfo& stream) {
    QString text = stream.Codec;
    if (!stream.Profile.isEmpty()) {
        text += QLatin1Char(' ') + stream.Profile;
    }
    if (const double level = LevelNumber(stream); level > 0) {
        text += QLatin1Char(' ') + QString::number(level, 'f', 1);
    }
    return text + QStringLiteral(", %1x%2, %3 fps")
                      .arg(stream.Width)
                      .arg(stream.Height)
                      .arg(Number(stream.FrameRate));
}

QString AudioSummary(const TStreamInfo& stream) {
    QString text = QStringLiteral("%1, %2 Hz, ").arg(stream.Codec).arg(stream.SampleRate) +
                   (stream.Channels == 1 ? QStringLiteral("1 channel")
                                         : QStringLiteral("%1 channels").arg(stream.Channels));
    if (stream.Bitrate > 0) {
        text += QStringLiteral(", ") + Kilobits(stream.Bitrate);
    }
    return text;
}

// The stream with the bound for its bitrate when it has none of its own.
TStreamInfo WithBitrateBound(const TStreamInfo& stream, int64_t bound) {
    TStreamInfo bounded = stream;
    if (bounded.Bitrate <= 0) {
        bounded.Bitrate = bound;
    }
    return bounded;
}

// The one place where an empty problem turns into a decision. The summary is used only for a copy;
// an encoded stream reports its problem instead. The input's own stream index is carried along for
// the -map arguments.
TStreamFit Decide(const TStreamInfo& stream, const QString& kind, const QString& problem,
                  const QString& summary) {
    TStreamFit fit;
    fit.Kind = stream.Kind;
    fit.InputIndex = stream.Index;
    fit.Copy = problem.isEmpty();
    fit.Reason = fit.Copy ? QStringLiteral("%1 copied: %2 fits").arg(kind, summary)
                          : QStringLiteral("%1 encoded: %2").arg(kind, problem);
    return fit;
}

} // namespace

TFitLimits MeasuredFitLimits() {
    // Bits per pixel and frame of the catalogue's quality profiles' own output, 1280x720 at 25 fps,
    // four seconds of each test picture (bench/copy-thresholds.sh):
    //
    //   picture                      h264 (crf 23, medium)  hevc (crf 28, fast)  av1 (preset 8)
    //   colour bars, still                 0.0008                0.0020             0.0006
    //   slow gradients                     0.0076                0.0046             0.0024
    //   cellular automaton, scaled         0.0687                0.0580             0.0807
    //   moving test pattern                0.1159                0.0851             0.0932
    //   zooming fractal                    0.1649                0.0743             0.1412
    //   fractal with grain                 0.7708                0.1037             0.1569
    //   test pattern with grain            1.2192                0.1106             0.1071
    //   random cells                       1.9428                1.8093             1.4127
    //
    // A stream at or under the threshold is as lean as the profile would make a picture with fine
    // detail and motion; the grain and random cells are what encoders cannot shrink, and a camera's
    // 50 Mbit/s at 1920x1080 and 30 fps (0.80) is far above every threshold.
    static const QHash<QString, double> bitsPerPixel{{QStringLiteral("h264"), 0.20},
                                                     {QStringLiteral("hevc"), 0.12},
                                                     {QStringLiteral("av1"), 0.16}};
    TFitLimits limits;
    // The table is static, so the function can use it without capturing it and long after this
    // call has returned. A codec not in the table gives 0, which VideoProblem reads as having no
    // measure.
    limits.QualityBitsPerPixel = [](const QString& codec) { return bitsPerPixel.value(codec); };
    // The catalogue check's outputs of bitrate profiles exceed the bound by up to a few percent.
    limits.BitrateTolerance = 0.10;
    return limits;
}

// Reads a plain number or one with k or m in either case, in steps of 1000: "2500k" and "2.5M"
// both give 2,500,000. Other text gives 0, which the callers treat as a bound nothing fits.
double BitrateOf(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9.]+)([kKmM]?)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return 0.0;
    }
    const QString unit = match.captured(2).toLower();
    const double scale = unit == QStringLiteral("k") ? 1e3 : unit == QStringLiteral("m") ? 1e6 : 1;
    return match.captured(1).toDouble() * scale;
}

bool AnyStreamCopied(const std::vector<TStreamFit>& fits) {
    return std::any_of(fits.begin(), fits.end(), [](const TStreamFit& fit) { return fit.Copy; });
}

// With nothing copied, the arguments go back untouched and without -map. Otherwise -c:v libx264
// -b:v 2500k -c:a aac -b:a 128k, with video 0 copied and audio 1 encoded, becomes -map 0:0 -map
// 0:1 -c:a aac -b:a 128k -c:v copy.
QStringList CopyStreamArguments(const QStringList& arguments, const std::vector<TStreamFit>& fits) {
    if (!AnyStreamCopied(fits)) {
        return arguments;
    }
    const auto copied = [&fits](TStreamKind kind) {
        return std::any_of(fits.begin(), fits.end(),
                           [kind](const TStreamFit& fit) { return fit.Kind == kind && fit.Copy; });
    };
    const bool video = copied(TStreamKind::Video);
    const bool audio = copied(TStreamKind::Audio);
    QStringList result;
    // Every decided stream is mapped, encoded ones included, because a single -map switches off
    // ffmpeg's own choice of streams. It also ensures that the stream copied is the one that was
    // checked, where ffmpeg might pick another of the same kind.
    for (const TStreamFit& fit : fits) {
        result << QStringLiteral("-map") << QStringLiteral("0:%1").arg(fit.InputIndex);
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // The old encoder options have to go before "copy" is added: ffmpeg refuses a filter on a
        // copied stream, and a leftover encoder would compete with the copy. Options of a kind
        // that is still encoded stay in their order.
        const bool dropped =
            (video && VideoEncoding().contains(name)) || (audio && AudioEncoding().contains(name));
        if (dropped && i + 1 < arguments.size()) {
            ++i; // and its value
            continue;
        }
        result << name;
    }
    if (video) {
        result << QStringLiteral("-c:v") << QStringLiteral("copy");
    }
    if (audio) {
        result << QStringLiteral("-c:a") << QStringLiteral("copy");
    }
    return result;
}

// Several encoders can share a codec, as libsvtav1 and libaom-av1 do, so a stream fits whichever
// of them the profile names. A name not listed gives an empty string. Being listed is not enough
// for a copy: flv1, for one, is in none of the container sets and is refused there.
QString CodecOfEncoder(const QString& encoder) {
    static const QHash<QString, QString> codecs{{"libx264", "h264"},
                                                {"libx265", "hevc"},
                                                {"libvpx", "vp8"},
                                                {"libvpx-vp9", "vp9"},
                                                {"libsvtav1", "av1"},
                                                {"libaom-av1", "av1"},
                                                {"mpeg4", "mpeg4"},
                                                {"libxvid", "mpeg4"},
                                                {"libtheora", "theora"},
                                                {"ffv1", "ffv1"},
                                                {"mpeg2video", "mpeg2video"},
                                                {"mpeg1video", "mpeg1video"},
                                                {"h263", "h263"},
                                                {"flv", "flv1"},
                                                {"aac", "aac"},
                                                {"libmp3lame", "mp3"},
                                                {"libopus", "opus"},
                                                {"libvorbis", "vorbis"},
                                                {"flac", "flac"},
                                                {"alac", "alac"},
                                                {"ac3", "ac3"},
                                                {"mp2", "mp2"},
                                                {"pcm_s16le", "pcm_s16le"}};
    return codecs.value(encoder);
}

// Gives at most one entry per kind, video first, and none for a kind that is absent or switched
// off by -vn or -an. The result can be empty, which CopyStreamArguments treats as nothing copied.
std::vector<TStreamFit> DecideStreamFit(const TStreamsInfo& input, const QStringList& arguments,
                                        const QString& extension, const TFitLimits& limits) {
    const TOptions options = ReadOptions(arguments);
    std::vector<TStreamFit> fits;
    const TStreamInfo* video = input.First(TStreamKind::Video);
    if (video != nullptr && !options.Flags.contains(QStringLiteral("-vn"))) {
        // A container that keeps no rate per stream: the whole file's bounds the picture's.
        const TStreamInfo bounded = WithBitrateBound(*video, input.Bitrate);
        // Reasons that hold whatever the stream is go first, and the stream's properties are
        // compared only when there are none.
        QString problem = !options.Unknown.isEmpty() ? options.Unknown : options.VideoChange;
        if (problem.isEmpty()) {
            problem = VideoProblem(bounded, options, extension, limits);
        }
        fits.push_back(Decide(bounded, QStringLiteral("video"), problem, VideoSummary(bounded)));
    }
    const TStreamInfo* audio = input.First(TStreamKind::Audio);
    if (audio != nullptr && !options.Flags.contains(QStringLiteral("-an"))) {
        // Only a file of sound alone gives its sound's rate as its own.
        const TStreamInfo bounded = WithBitrateBound(*audio, video ? 0 : input.Bitrate);
        QString problem = !options.Unknown.isEmpty() ? options.Unknown : options.AudioChange;
        if (problem.isEmpty()) {
            problem = AudioProblem(bounded, options, extension, limits);
        }
        fits.push_back(Decide(bounded, QStringLiteral("audio"), problem, AudioSummary(bounded)));
    }
    return fits;
}
