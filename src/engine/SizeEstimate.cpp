/*
 * Predicts the size of a conversion's output file before it runs. EstimateParts works out what
 * follows from a target size, the bitrate options, the encoders' default rates or copied streams,
 * adds the container's overhead, and marks the picture or sound whose size only a trial can tell.
 * EstimateOutputSize turns that into a quick answer without running an encoder. TEncoderSampler
 * goes on from the same parts: it encodes short pieces of the input one after the other, scales
 * their bytes to the full duration and adds the known part. Its steps are chained through process
 * signals on the event loop, so they share their progress in members, and Stop ends the chain for
 * good.
 */
#include "SizeEstimate.h"

#include "engine/OutputParser.h"
#include "engine/StreamFit.h"
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/EncoderPath.h"
#include "support/FileUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

using TBasis = TSizeEstimate::TBasis;

// The options of the profile that tell a stream's size: the last value of each.
struct TSizeOptions {
    // Keyed by the option name with its dash. Inserting a repeated option replaces the earlier
    // value, so "-c:v libx264 ... -c:v mpeg4" leaves "mpeg4".
    QHash<QString, QString> Values;
    QSet<QString> Flags;

    // The order of the names is their precedence: the first one present wins, even when its value
    // is empty. An empty result can thus mean an absent option or an empty value; Has tells the
    // two apart.
    QString Value(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            if (const auto found = Values.constFind(QLatin1String(name)); found != Values.cend()) {
                return *found;
            }
        }
        return {};
    }
    bool Has(std::initializer_list<const char*> names) const {
        return std::any_of(names.begin(), names.end(), [this](const char* name) {
            return Values.contains(QLatin1String(name));
        });
    }
};

// Walks the argument list once, pairing each option with the argument after it. A dash option at
// the very end has nothing to pair with and is dropped.
TSizeOptions ReadSizeOptions(const QStringList& arguments) {
    static const QSet<QString> flags{QStringLiteral("-vn"), QStringLiteral("-an"),
                                     QStringLiteral("-sn"), QStringLiteral("-dn")};
    TSizeOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // Tested before the pairing below, because these options take no value: in "-an -c:v
        // mpeg4" the "-an" would otherwise swallow "-c:v" as its value.
        if (flags.contains(name)) {
            options.Flags.insert(name);
        } else if (name.startsWith('-') && i + 1 < arguments.size()) {
            // Moving the index on here keeps a value that itself starts with a dash, such as "-1",
            // from being read as the next option.
            options.Values.insert(name, arguments[++i]);
        }
    }
    // The older spellings are the same options.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("-vcodec"), QStringLiteral("-c:v")},
        {QStringLiteral("-acodec"), QStringLiteral("-c:a")},
        {QStringLiteral("-ab"), QStringLiteral("-b:a")},
        {QStringLiteral("-aq"), QStringLiteral("-q:a")}};
    for (auto alias = aliases.cbegin(); alias != aliases.cend(); ++alias) {
        // The newer spelling wins when both are given, whatever their order in the arguments.
        // Later code then needs to look up only the newer one.
        if (options.Values.contains(alias.key()) && !options.Values.contains(alias.value())) {
            options.Values.insert(alias.value(), options.Values.value(alias.key()));
        }
    }
    return options;
}

// Groups extensions that share overhead figures. The default encoders and the question whether
// pictures fit in also depend on the group, so a new value has to be considered in OverheadOf,
// ContainerEncoder and ContainerTakesVideo.
enum class TFamily : uint8_t { Mp4, Matroska, Avi, MpegTs, Ogg, Flv, RawAudio, Flac, Other };

// Expects the extension with its dot, in either case. An unlisted or empty one gives Other, which
// has overhead figures of its own in OverheadOf.
TFamily FamilyOf(const QString& extension) {
    static const QHash<QString, TFamily> families{
        {".mp4", TFamily::Mp4},       {".m4v", TFamily::Mp4},      {".mov", TFamily::Mp4},
        {".3gp", TFamily::Mp4},       {".3g2", TFamily::Mp4},      {".m4a", TFamily::Mp4},
        {".m4r", TFamily::Mp4},       {".mkv", TFamily::Matroska}, {".mka", TFamily::Matroska},
        {".webm", TFamily::Matroska}, {".avi", TFamily::Avi},      {".ts", TFamily::MpegTs},
        {".m2ts", TFamily::MpegTs},   {".mts", TFamily::MpegTs},   {".mpg", TFamily::MpegTs},
        {".mpeg", TFamily::MpegTs},   {".vob", TFamily::MpegTs},   {".ogg", TFamily::Ogg},
        {".ogv", TFamily::Ogg},       {".oga", TFamily::Ogg},      {".opus", TFamily::Ogg},
        {".flv", TFamily::Flv},       {".mp3", TFamily::RawAudio}, {".aac", TFamily::RawAudio},
        {".ac3", TFamily::RawAudio},  {".mp2", TFamily::RawAudio}, {".wav", TFamily::RawAudio},
        {".aiff", TFamily::RawAudio}, {".flac", TFamily::Flac}};
    return families.value(extension.toLower(), TFamily::Other);
}

// A container's bytes beyond its streams' own, measured by copying the same H.264 and AAC (MP3
// for AVI, VP8 and Opus for WebM, Theora and Vorbis for Ogg) streams of 20 seconds at 500 kb/s
// and 3 Mb/s into each container and subtracting the packets' sizes:
//
//   container   500 kb/s        3 Mb/s          sound alone, 128 kb/s
//   MP4         14,240 bytes    14,240 bytes    4,259 (M4A)
//   Matroska    10,404          10,427          -
//   AVI         40,707          -               -
//   MPEG-TS     173,437         311,815         -
//   Ogg         14,185          -               5,364 (Vorbis), 2,459 (Opus)
//   FLV         25,092          25,092          -
//   MP3         -               -               462
//   FLAC        -               -               8,288 (lossless)
//
// The index of MP4, Matroska, AVI and FLV grows with the frames (25 pictures and about 45 sound
// frames a second); MPEG-TS adds packet headers in proportion to the bytes and pads each frame's
// last packet.
struct TOverhead {
    // Bytes per file, whatever its length. OverheadOf fills these four fields by position, so
    // their order must match its lists.
    double Fixed = 0;
    // Bytes per second of output, counted only when the file has pictures; the next field does the
    // same for sound.
    double VideoPerSecond = 0;
    double AudioPerSecond = 0;
    // A fraction of the streams' own bytes: 0.022 adds 22,000 bytes to 1,000,000.
    double Share = 0;
};

// The figures reproduce the measurements above: MP4 with both streams gives 1000 + 20 * (500 +
// 160) = 14,200 bytes for 20 seconds against 14,240 measured, and Matroska 1000 + 20 * (300 + 170)
// = 10,400 against 10,404.
TOverhead OverheadOf(TFamily family) {
    switch (family) {
    case TFamily::Mp4:
        return {1000, 500, 160, 0};
    case TFamily::Matroska:
        return {1000, 300, 170, 0};
    case TFamily::Avi:
        return {10000, 600, 920, 0};
    case TFamily::MpegTs:
        return {0, 4600, 2300, 0.022};
    case TFamily::Ogg:
        return {3000, 300, 50, 0.01};
    case TFamily::Flv:
        return {500, 800, 450, 0};
    case TFamily::RawAudio:
        return {500, 0, 0, 0};
    case TFamily::Flac:
        // The stream information, a seek table and 8 KiB of padding for later tags.
        return {8300, 0, 0, 0};
    case TFamily::Other:
        break;
    }
    return {2000, 500, 200, 0.01};
}

// The encoders the rate control of which aims at the common default of 200 kb/s when no bitrate
// is given; every other video encoder without one encodes at a constant quality.
bool AimsAtDefaultBitrate(const QString& encoder) {
    static const QSet<QString> encoders{"mpeg4",      "msmpeg4", "msmpeg4v2", "h263", "mpeg1video",
                                        "mpeg2video", "wmv1",    "wmv2",      "flv"};
    return encoders.contains(encoder);
}
constexpr double kDefaultVideoBitrate = 200e3;

// The bitrate a sound encoder gives without a bitrate option, in bits per second, measured on a
// sine tone of 10 seconds (aac 69k, 128k and 341k for 1, 2 and 6 channels; the Opus encoder's
// nominal rate, which its variable rate follows on real sound); 0 for encoders that encode at a
// constant quality or whose rate is not known.
double DefaultAudioBitrate(const QString& encoder, int channels) {
    if (encoder == QStringLiteral("aac")) {
        // Channel counts that were not measured fall back to 64 kb/s a channel, so 4 channels give
        // 256 kb/s.
        return channels == 1   ? 69e3
               : channels == 2 ? 128e3
               : channels == 6 ? 341e3
                               : 64e3 * channels;
    }
    if (encoder == QStringLiteral("libmp3lame")) {
        return channels == 1 ? 64e3 : 128e3;
    }
    if (encoder == QStringLiteral("mp2")) {
        return 384e3;
    }
    if (encoder == QStringLiteral("ac3")) {
        return channels == 1   ? 96e3
               : channels == 2 ? 192e3
               : channels == 6 ? 448e3
                               : 96e3 * channels;
    }
    if (encoder == QStringLiteral("wmav1") || encoder == QStringLiteral("wmav2")) {
        return 128e3;
    }
    // Six channels are four streams, two of them coupled pairs: 4 * 64 + 2 * 32 = 320 kb/s.
    if (encoder == QStringLiteral("libopus")) {
        // 64 kb/s for each stream of the layout and 32 kb/s more for each coupled pair in it.
        return channels == 1   ? 64e3
               : channels == 2 ? 96e3
               : channels == 6 ? 320e3
                               : 48e3 * channels;
    }
    return 0;
}

// How much more than its bitrate option an encoder writes, where that is far from 1: measured on
// the accuracy benchmark's 20-second clips (bench/estimate-accuracy.sh), where libxvid's rate
// control overshoots its average by 7 %, 12 % and 9 %.
double BitrateOvershoot(const QString& encoder) {
    return encoder == QStringLiteral("libxvid") ? 1.09 : 1.0;
}

// Bits per sample of the uncompressed sound formats; 0 for other encoders.
int PcmBits(const QString& encoder) {
    static const QHash<QString, int> bits{{"pcm_u8", 8},     {"pcm_s8", 8},     {"pcm_s16le", 16},
                                          {"pcm_s16be", 16}, {"pcm_s24le", 24}, {"pcm_s24be", 24},
                                          {"pcm_s32le", 32}, {"pcm_s32be", 32}, {"pcm_f32le", 32},
                                          {"pcm_f32be", 32}, {"pcm_f64le", 64}};
    // An encoder that is not listed gives 0, which EstimateParts takes as "not uncompressed"
    // before it turns to the default bitrates.
    return bits.value(encoder);
}

// The encoders a container takes when the options name none.
QString ContainerEncoder(TFamily family, bool video, const QString& extension) {
    // An empty result means that no default is known here. EstimateParts then finds no default
    // bitrate for it either, and the stream is sampled unless the options give a usable bitrate.
    const QString ext = extension.toLower();
    if (video) {
        return family == TFamily::Avi || family == TFamily::MpegTs ? QStringLiteral("mpeg4")
                                                                   : QString();
    }
    // Extensions are tested before families, because .webm, .opus and .wav share a family with
    // files that get another encoder or none here.
    if (ext == QStringLiteral(".webm") || ext == QStringLiteral(".opus")) {
        return QStringLiteral("libopus");
    }
    if (ext == QStringLiteral(".wav")) {
        return QStringLiteral("pcm_s16le");
    }
    switch (family) {
    case TFamily::Mp4:
        return QStringLiteral("aac");
    case TFamily::Avi:
    case TFamily::Flv:
        return QStringLiteral("libmp3lame");
    case TFamily::MpegTs:
        return QStringLiteral("mp2");
    default:
        break;
    }
    return ext == QStringLiteral(".mp3") ? QStringLiteral("libmp3lame") : QString();
}

// Keeps the pictures of a film out of the estimate when it is converted to a sound file such as
// .mp3 or .flac.
bool ContainerTakesVideo(TFamily family) {
    return family != TFamily::RawAudio && family != TFamily::Flac;
}

// The size of the input's stream over the duration: its own bitrate, or what the whole file's
// leaves after the other streams'; 0 when neither is known.
int64_t CopiedBytes(const TStreamsInfo& streams, const TStreamInfo& stream, double seconds) {
    // For example, a file of 2,128 kb/s whose sound has 128 kb/s leaves 2,000 kb/s for the
    // pictures, which is 15,000,000 bytes in 60 seconds. Another stream with a bitrate of 0 takes
    // nothing off, so its share stays in the result.
    double bitrate = static_cast<double>(stream.Bitrate);
    if (bitrate <= 0 && streams.Bitrate > 0) {
        bitrate = static_cast<double>(streams.Bitrate);
        for (const TStreamInfo& other : streams.All) {
            if (other.Index != stream.Index) {
                bitrate -= static_cast<double>(other.Bitrate);
            }
        }
    }
    return bitrate > 0 ? static_cast<int64_t>(std::llround(bitrate * seconds / 8)) : 0;
}

} // namespace

// Adds the fixed part, the share of the stream bytes and the per-second part of each kind present.
// A .ts file of 10 seconds with both kinds and 1,000,000 stream bytes gets 22,000 + 46,000 +
// 23,000 = 91,000 bytes. With no kinds and no stream bytes the result is the fixed part alone,
// which the sampler's Finish relies on.
int64_t ContainerOverhead(const QString& extension, qint64 durationMSec, bool video, bool audio,
                          int64_t streamBytes) {
    const TOverhead overhead = OverheadOf(FamilyOf(extension));
    const double seconds = static_cast<double>(std::max<qint64>(durationMSec, 0)) / 1000;
    double bytes = overhead.Fixed + overhead.Share * static_cast<double>(streamBytes);
    if (video) {
        bytes += overhead.VideoPerSecond * seconds;
    }
    if (audio) {
        bytes += overhead.AudioPerSecond * seconds;
    }
    return static_cast<int64_t>(std::llround(bytes));
}

// Decides for pictures and sound separately whether the size can be computed or must be sampled.
// KnownBytes holds the computed streams with their overhead and the container's fixed part, also
// when the rest is sampled. When nothing can be said, Reason is set and the function returns
// early.
TEstimateParts EstimateParts(const TVideoInfo& info, const std::vector<TStringWithValue>& options,
                             const TJobChoices& choices, const QString& extension) {
    TEstimateParts parts;
    // A target size settles the answer before the input is looked at, so it works even when the
    // duration is unknown.
    if (choices.TargetBytes > 0) {
        parts.Basis = TBasis::Target;
        parts.KnownBytes = choices.TargetBytes;
        return parts;
    }
    const QStringList arguments = SplitCommandLine(ProfileOptionsText(options));
    const TSizeOptions values = ReadSizeOptions(arguments);
    const TFamily family = FamilyOf(extension);
    parts.DurationMSec = info.DurationMSec;
    // A "-t" can only shorten the output. An unknown duration of 0 stays 0 through the minimum and
    // is refused below, and a value that cannot be read is ignored.
    if (qint64 limit = 0; values.Has({"-t"}) && ReadDurationOption(values.Value({"-t"}), limit)) {
        parts.DurationMSec = std::min(parts.DurationMSec, limit);
    }
    if (parts.DurationMSec <= 0) {
        parts.Reason = QStringLiteral("the input's duration is unknown");
        return parts;
    }
    const bool streamsKnown = !info.Streams.All.empty();
    const TStreamInfo* inputVideo = info.Streams.First(TStreamKind::Video);
    const TStreamInfo* inputAudio = info.Streams.First(TStreamKind::Audio);
    // The stream list decides when there is one; otherwise a codec name in the input's information
    // stands for the stream.
    const bool video = !values.Flags.contains(QStringLiteral("-vn")) &&
                       ContainerTakesVideo(family) &&
                       (streamsKnown ? inputVideo != nullptr : !info.VideoCodec.isEmpty());
    const bool audio = !values.Flags.contains(QStringLiteral("-an")) &&
                       (streamsKnown ? inputAudio != nullptr : !info.AudioCodec.isEmpty());
    if (!video && !audio) {
        parts.Reason = QStringLiteral("the output gets no stream");
        return parts;
    }
    // The decision the conversion takes, when it copies streams that fit.
    bool videoCopied = false;
    bool audioCopied = false;
    // Without a stream list there is nothing to decide on, and a two-pass conversion is reckoned
    // as encoding its streams again.
    if (choices.CopyStreams && !choices.TwoPass && streamsKnown) {
        for (const TStreamFit& fit :
             DecideStreamFit(info.Streams, arguments, extension, MeasuredFitLimits())) {
            videoCopied = videoCopied || (fit.Copy && fit.Kind == TStreamKind::Video);
            audioCopied = audioCopied || (fit.Copy && fit.Kind == TStreamKind::Audio);
        }
    }
    const double seconds = static_cast<double>(parts.DurationMSec) / 1000;
    double known = 0;
    // The input stream can be dereferenced here: a copy is only decided with a known stream list,
    // and then this kind counts as present only when its first stream was found.
    if (video && videoCopied) {
        known += static_cast<double>(CopiedBytes(info.Streams, *inputVideo, seconds));
    } else if (video) {
        QString encoder = values.Value({"-c:v"});
        if (encoder.isEmpty()) {
            encoder = ContainerEncoder(family, true, extension);
        }
        double bitrate = BitrateOf(values.Value({"-b:v"}));
        // The maximum rate stands in for the average only when no "-b:v" is given at all.
        if (bitrate <= 0 && !values.Has({"-b:v"})) {
            bitrate = BitrateOf(values.Value({"-maxrate"}));
        }
        // Any of these options makes the size depend on the content, so the pictures are sampled
        // even when a bitrate is given beside them.
        const bool quality =
            values.Has({"-crf", "-q:v", "-qscale", "-qscale:v", "-global_quality"});
        if (bitrate <= 0 && !quality && AimsAtDefaultBitrate(encoder)) {
            bitrate = kDefaultVideoBitrate;
        }
        if (bitrate > 0 && !quality) {
            // Bits become bytes through the division by 8: libxvid at 1 Mb/s for 60 seconds gives
            // 1,000,000 * 1.09 * 60 / 8 = 8,175,000 bytes.
            known += bitrate * BitrateOvershoot(encoder) * seconds / 8;
        } else {
            parts.SampleVideo = true;
        }
    }
    if (audio && audioCopied) {
        known += static_cast<double>(CopiedBytes(info.Streams, *inputAudio, seconds));
    } else if (audio) {
        QString encoder = values.Value({"-c:a"});
        if (encoder.isEmpty()) {
            encoder = ContainerEncoder(family, false, extension);
        }
        // Two channels are assumed when neither the stream list nor the mono mark says otherwise.
        // "-ac" and "-ar" below replace the input's values, since the encoder gets the converted
        // sound.
        int channels = inputAudio && inputAudio->Channels > 0 ? inputAudio->Channels
                       : info.Mono                            ? 1
                                                              : 2;
        int rate = inputAudio && inputAudio->SampleRate > 0 ? inputAudio->SampleRate
                                                            : info.AudioSamplingRate;
        channels = values.Has({"-ac"}) ? values.Value({"-ac"}).toInt() : channels;
        rate = values.Has({"-ar"}) ? values.Value({"-ar"}).toInt() : rate;
        double bitrate = BitrateOf(values.Value({"-b:a"}));
        // A quality option outranks a bitrate, as with the pictures; the 0 leads to sampling
        // below.
        if (values.Has({"-q:a"})) {
            bitrate = 0;
        } else if (bitrate <= 0 && PcmBits(encoder) > 0) {
            // 16 bits in 2 channels at 44,100 Hz give 1,411,200 b/s. An unknown sample rate of 0
            // makes the product 0, and the sound is sampled instead.
            bitrate = static_cast<double>(PcmBits(encoder)) * channels * rate;
        } else if (bitrate <= 0 && !values.Has({"-b:a"})) {
            bitrate = DefaultAudioBitrate(encoder, channels);
        }
        if (bitrate > 0) {
            known += bitrate * seconds / 8;
        } else {
            parts.SampleAudio = true;
        }
    }
    const auto streamBytes = static_cast<int64_t>(std::llround(known));
    // Only computed streams count for the per-second overhead; Finish adds that of the sampled
    // ones. MP4 with 60 seconds at 1 Mb/s and 128 kb/s has 8,460,000 stream bytes and 1000 +
    // 30,000 + 9,600 of overhead, 8,500,600 in all.
    parts.KnownBytes =
        streamBytes + ContainerOverhead(extension, parts.DurationMSec, video && !parts.SampleVideo,
                                        audio && !parts.SampleAudio, streamBytes);
    parts.Basis = parts.SampleVideo || parts.SampleAudio ? TBasis::Samples : TBasis::Bitrate;
    return parts;
}

TSizeEstimate EstimateOutputSize(const TVideoInfo& info,
                                 const std::vector<TStringWithValue>& options,
                                 const TJobChoices& choices, const QString& extension) {
    const TEstimateParts parts = EstimateParts(info, options, choices, extension);
    switch (parts.Basis) {
    case TBasis::Bitrate:
    case TBasis::Target:
        return {parts.Basis, parts.KnownBytes};
    case TBasis::Samples:
        // The size 0 is no estimate here: the basis tells the caller that only a sampler can find
        // it. KnownBytes is left out because it covers just a part of the file.
        return {TBasis::Samples, 0};
    case TBasis::Unknown:
        break;
    }
    return {};
}

// Pieces are pairs of start and length in milliseconds. A file below 8 seconds is taken whole; a
// longer one gives three pieces of 2 seconds, at 15,000, 30,000 and 45,000 for one minute.
std::vector<std::pair<qint64, qint64>> SamplePieces(qint64 durationMSec) {
    constexpr qint64 kPiece = 2000;
    constexpr qint64 kShortFile = 8000;
    if (durationMSec <= 0) {
        return {};
    }
    if (durationMSec < kShortFile) {
        return {{0, durationMSec}};
    }
    std::vector<std::pair<qint64, qint64>> pieces;
    for (const int percent : {25, 50, 75}) {
        const qint64 start = durationMSec * percent / 100;
        // From 8 seconds on, the last quarter is at least 2 seconds long, so the piece at 75
        // percent still fits and the pieces do not overlap.
        pieces.emplace_back(start, std::min(kPiece, durationMSec - start));
    }
    return pieces;
}

namespace {

// Runs one encoder after the other on the UI thread's event loop, at the lowest priority.
class TEncoderSampler final : public TSizeSampler {
public:
    TEncoderSampler(TJobRequest request, int priority)
        : m_request(std::move(request)), m_priority(priority) {
        if (m_request.Executable.isEmpty()) {
            m_request.Executable = DefaultEncoder();
        }
    }
    ~TEncoderSampler() override { Stop(); }
    TEncoderSampler(const TEncoderSampler&) = delete;
    TEncoderSampler& operator=(const TEncoderSampler&) = delete;

    // Returns before any result is emitted. Even with the information at hand, Plan waits for the
    // next turn of the event loop, so the caller can finish its own setup, and a Cancel in between
    // is honoured by Plan.
    void Start() override {
        if (m_request.ReadInfo) {
            m_info = m_request.ReadInfo->Info;
            QTimer::singleShot(0, this, [this] { Plan(); });
            return;
        }
        // The duration is read first: an information query of the input.
        Run(MediaQueryArguments(m_request.InputFile), [this](QProcess& process) {
            // The exit code is not looked at: the query names no output, so the text on standard
            // error alone decides whether it worked.
            const QString text = QString::fromLocal8Bit(process.readAllStandardError());
            if (!GetVideoInfo(text, m_info)) {
                Fail(QStringLiteral("the input's media information cannot be read"));
                return;
            }
            Plan();
        });
    }

    void Cancel() override { Stop(); }

private:
    // The process is disconnected before it is killed, so its end does not start the next step,
    // and it is waited for before the folder with its output is removed. May be called repeatedly.
    // The stopped mark is never cleared, so a sampler serves for one estimate.
    void Stop() {
        m_stopped = true;
        if (m_process) {
            m_process->disconnect(this);
            m_process->kill();
            m_process->waitForFinished();
            m_process.reset();
        }
        m_folder.reset();
    }

    // Stops before it emits, so the receiver finds no encoder running and the samples removed.
    // Done keeps the same order.
    void Fail(const QString& reason) {
        Stop();
        emit Failed(reason);
    }

    void Done(int64_t bytes) {
        Stop();
        emit Estimated(bytes);
    }

    void Plan() {
        if (m_stopped) {
            return;
        }
        m_parts = EstimateParts(m_info, m_request.Options, m_request.Choices, m_request.Extension);
        if (m_parts.Basis == TSizeEstimate::TBasis::Unknown) {
            Fail(m_parts.Reason);
            return;
        }
        // A target or a full set of bitrates needs no encoding, so the answer goes out without a
        // temporary folder.
        if (m_parts.Basis != TSizeEstimate::TBasis::Samples) {
            Done(m_parts.KnownBytes);
            return;
        }
        m_pieces = SamplePieces(m_parts.DurationMSec);
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid()) {
            Fail(QStringLiteral("no temporary folder for the samples"));
            return;
        }
        Next();
    }

    // The order matters to the encoder: options before "-i" apply to the input, those after it to
    // the output. The profile's options come first among the latter, so that the ones added here
    // have the last word.
    QStringList PieceArguments(std::size_t piece, const QString& output) const {
        QStringList arguments;
        const auto [start, length] = m_pieces[piece];
        const bool whole = m_pieces.size() == 1;
        if (!whole) {
            // Placed before the input, this seeks in the file instead of decoding and discarding
            // everything up to the piece.
            arguments << QStringLiteral("-ss") << TimeSeconds(start);
        }
        // An absolute path starts with a slash, so a file name with a colon is not taken for a
        // protocol. The "error" level limits standard error to messages that Next can quote.
        arguments << QStringLiteral("-i") << QFileInfo(m_request.InputFile).absoluteFilePath()
                  << QStringLiteral("-y") << QStringLiteral("-v") << QStringLiteral("error");
        arguments += SplitCommandLine(ProfileOptionsText(m_request.Options));
        // Only the streams whose size is not known otherwise.
        if (!m_parts.SampleVideo) {
            arguments << QStringLiteral("-vn");
        }
        if (!m_parts.SampleAudio) {
            arguments << QStringLiteral("-an");
        }
        if (!whole) {
            // Replaces a "-t" of the profile, which was meant for the whole output. A file encoded
            // whole keeps the profile's own limit.
            arguments << QStringLiteral("-t") << TimeSeconds(length);
        }
        arguments << output;
        return arguments;
    }

    // Always uses a point and three decimals, whatever the locale: 1500 gives "1.500".
    static QString TimeSeconds(qint64 msec) {
        return QString::number(static_cast<double>(msec) / 1000, 'f', 3);
    }

    // Starts the encode of the current piece and returns; the handler calls Next again after
    // counting it, so one encoder runs at a time.
    void Next() {
        if (m_stopped) {
            return;
        }
        if (m_piece >= m_pieces.size()) {
            Finish();
            return;
        }
        // The real extension is kept because the encoder chooses the container by it.
        const QString output =
            m_folder->filePath(QStringLiteral("sample-%1").arg(m_piece) + m_request.Extension);
        Run(PieceArguments(m_piece, output), [this, output](QProcess& process) {
            const int64_t size = FileSizeOf(output);
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
                size <= 0) {
                const QString words =
                    QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
                // Only the last line of the encoder's messages goes into the reason.
                Fail(
                    QStringLiteral("a sample encode failed") +
                    (words.isEmpty() ? QString() : QStringLiteral(": ") + words.section('\n', -1)));
                return;
            }
            const auto [start, length] = m_pieces[m_piece];
            // Takes off the container's part, which does not grow like the stream: a 2-second MP4
            // sample with pictures loses 1000 + 2 * 500 = 2,000 bytes, so 502,000 count as
            // 500,000.
            m_sampleBytes += size - ContainerOverhead(m_request.Extension, length,
                                                      m_parts.SampleVideo, m_parts.SampleAudio, 0);
            m_sampleMSec += length;
            ++m_piece;
            Next();
        });
    }

    // Three such samples make 1,500,000 bytes in 6,000 ms, or 250 a millisecond, and 15,000,000
    // for a minute. MP4 adds 30,000 for the pictures' index, and the known part comes on top.
    void Finish() {
        if (m_sampleMSec <= 0) {
            Fail(QStringLiteral("the samples are empty"));
            return;
        }
        // Very small samples can come out below their estimated overhead, so a negative sum counts
        // as 0.
        const double perMSec = static_cast<double>(std::max<int64_t>(m_sampleBytes, 0)) /
                               static_cast<double>(m_sampleMSec);
        const double sampled = perMSec * static_cast<double>(m_parts.DurationMSec);
        // The known part holds the container's overhead of the known streams alone; the sampled
        // kinds add theirs.
        const int64_t extra =
            ContainerOverhead(m_request.Extension, m_parts.DurationMSec, m_parts.SampleVideo,
                              m_parts.SampleAudio, static_cast<int64_t>(sampled)) -
            ContainerOverhead(m_request.Extension, 0, false, false, 0);
        Done(m_parts.KnownBytes + static_cast<int64_t>(std::llround(sampled)) + extra);
    }

    // Starts the encoder with the arguments; `ended` gets it when it has ended.
    void Run(const QStringList& arguments, std::function<void(QProcess&)> ended) {
        // Callers must have no encoder running, since this replaces the process held. Standard
        // output is discarded, while standard error is kept for the handler to read.
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(m_request.Executable);
        m_process->setArguments(arguments);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        // Computed before the start and captured by value, because the modifier runs in the child
        // between fork and exec, where little beyond plain system calls is allowed.
        const int niceValue = NiceForPriority(m_priority);
        m_process->setChildProcessModifier([niceValue] {
            // The sample encodes run at their priority level, and die with the program.
            setpriority(PRIO_PROCESS, 0, niceValue);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        connect(m_process.get(), &QProcess::finished, this,
                [this, ended = std::move(ended)](int /*code*/, QProcess::ExitStatus /*status*/) {
                    if (m_stopped || !m_process) {
                        return;
                    }
                    // Kept until the handler is done with it, then dropped on the next turn.
                    std::unique_ptr<QProcess> process = std::move(m_process);
                    // The member is empty by now, so the handler may start the next encoder
                    // through Run, or call Stop, without touching the process it is still reading
                    // from.
                    ended(*process);
                    process.release()->deleteLater();
                });
        connect(m_process.get(), &QProcess::errorOccurred, this,
                [this](QProcess::ProcessError error) {
                    // A process that fails to start never emits finished, so this is the only way
                    // to learn of it. A crash does emit finished and is dealt with there.
                    if (error == QProcess::FailedToStart) {
                        // Not from within the process's own signal: Fail drops the process.
                        QTimer::singleShot(0, this, [this] {
                            // The sampler may have been cancelled between the error and this turn
                            // of the event loop; nothing is emitted then.
                            if (!m_stopped) {
                                Fail(QStringLiteral("the encoder cannot be started: ") +
                                     m_request.Executable);
                            }
                        });
                    }
                });
        m_process->start();
    }

    TJobRequest m_request;
    int m_priority = 0;
    TVideoInfo m_info;
    TEstimateParts m_parts;
    std::vector<std::pair<qint64, qint64>> m_pieces;
    std::size_t m_piece = 0;
    // Stream bytes of the finished samples without container overhead. It grows together with the
    // milliseconds below, and Finish divides one by the other.
    int64_t m_sampleBytes = 0;
    qint64 m_sampleMSec = 0;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process;
    bool m_stopped = false;
};

} // namespace

// The sampler does nothing until Start is called, and it needs a running event loop on its thread
// to get any further.
std::unique_ptr<TSizeSampler> MakeEncoderSampler(const TJobRequest& request, int priority) {
    return std::make_unique<TEncoderSampler>(request, priority);
}
