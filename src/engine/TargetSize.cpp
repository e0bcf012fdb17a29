#include "TargetSize.h"

#include "support/ByteSize.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kBitsPerByte = 8.0;
constexpr double kMsPerSecond = 1000.0;

// The container's share of a file: a fixed part (headers, index roots) and a part per packet
// (sample tables, block headers). Measured with the encoder's own "muxing overhead" report on
// 10- and 60-second clips of 640x360 H.264 at 25 fps with AAC (MP4, Matroska) or VP9 with Opus
// (WebM) at 200 kb/s video: MP4 1.6-1.8 % (about 9.5 bytes a packet), Matroska 1.2 % and WebM
// 1.3-1.5 % (about 7 bytes a packet). The figures here are those rounded up; other containers get
// a generous guess that the corrected runs make good.
struct TOverheadModel {
    double FixedBytes;
    double BytesPerPacket;
};

TOverheadModel OverheadOf(const QString& extension) {
    static const QSet<QString> mp4{".mp4", ".m4v", ".mov", ".m4a", ".3gp"};
    static const QSet<QString> matroska{".mkv", ".mka", ".webm"};
    const QString key = extension.toLower();
    if (mp4.contains(key)) {
        return {2000, 10};
    }
    if (matroska.contains(key)) {
        return {1500, 8};
    }
    return {4096, 12};
}

// Audio packets a second: 1024 samples a packet at 48 kHz for the common encoders.
constexpr double kAudioPacketsPerSecond = 48;
// The frame rate taken for the packet count when the input's is unknown.
constexpr double kUsualFrameRate = 25;

// The rate an encoder makes when the options set none (stereo), bits per second; the target's
// plan sets it explicitly so that the size is known.
int64_t DefaultAudioBitrate(const QString& encoder) {
    static const QHash<QString, int64_t> rates{
        {"aac", 128000},       {"libmp3lame", 128000}, {"libopus", 96000},
        {"libvorbis", 128000}, {"ac3", 192000},        {"eac3", 192000},
        {"mp2", 384000},       {"libtwolame", 384000}, {"libfdk_aac", 128000}};
    return rates.value(encoder, 128000);
}

// The most an encoder takes, bits per second.
int64_t MaxAudioBitrate(const QString& encoder) {
    static const QHash<QString, int64_t> rates{
        {"libmp3lame", 320000}, {"mp2", 384000}, {"ac3", 640000}, {"eac3", 640000}};
    return rates.value(encoder, 512000);
}

// The least audio rate worth planning, bits per second.
constexpr int64_t kMinAudioBitrate = 8000;

// Encoders whose size follows from the samples, not from a rate.
bool IsLosslessAudio(const QString& encoder) {
    return encoder == QStringLiteral("flac") || encoder == QStringLiteral("alac") ||
           encoder.startsWith(QStringLiteral("pcm_"));
}

// The last value of the option, empty when the arguments have none.
QString LastValue(const QStringList& arguments, const QString& name) {
    QString value;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name) {
            value = arguments[i + 1];
        }
    }
    return value;
}

bool HasFlag(const QStringList& arguments, const char* flag) {
    return arguments.contains(QLatin1String(flag));
}

// The arguments without the options of that name and their values.
QStringList Without(const QStringList& arguments, const QSet<QString>& names) {
    QStringList result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (names.contains(arguments[i]) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        result << arguments[i];
    }
    return result;
}

// The arguments with every value of the option replaced, or the option added when it is missing.
QStringList WithValue(QStringList arguments, const QString& name, const QString& value) {
    bool found = false;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name) {
            arguments[i + 1] = value;
            found = true;
        }
    }
    if (!found) {
        arguments << name << value;
    }
    return arguments;
}

// A size rounded up to what ByteSizeText shows (three significant digits), so that the size shown
// as the smallest one that works does work.
QString SmallestSizeText(double bytes) {
    const double whole = std::ceil(std::max(bytes, 1.0));
    if (whole < 1000) {
        return ByteSizeText(static_cast<int64_t>(whole));
    }
    const double step = std::pow(10.0, std::floor(std::log10(whole)) - 2);
    return ByteSizeText(static_cast<int64_t>(std::ceil(whole / step) * step));
}

QString Kbps(double bitsPerSecond) {
    return QStringLiteral("%1 kb/s").arg(std::llround(bitsPerSecond / 1000));
}

TTargetPlan Refused(int64_t target, const QString& why) {
    TTargetPlan plan;
    plan.Refusal =
        QStringLiteral("The output cannot fit into %1: %2.").arg(ByteSizeText(target), why);
    return plan;
}

// The picture the output gets: the input's size and rate, the rate bounded by the options.
struct TPicture {
    int Width = 0;
    int Height = 0;
    double FrameRate = 0;
};

TPicture PictureOf(const TVideoInfo& info, const QStringList& arguments) {
    TPicture picture{info.FrameWidth, info.FrameHeight, std::max(info.FPS, 0.0)};
    if (const TStreamInfo* video = info.Streams.First(TStreamKind::Video)) {
        if (video->Width > 0 && video->Height > 0) {
            picture.Width = video->Width;
            picture.Height = video->Height;
        }
        if (video->FrameRate > 0) {
            picture.FrameRate = video->FrameRate;
        }
    }
    if (const double rate = FrameRateOf(LastValue(arguments, QStringLiteral("-r"))); rate > 0) {
        picture.FrameRate = rate;
    } else if (const double most = FrameRateOf(LastValue(arguments, QStringLiteral("-fpsmax")));
               most > 0 && (picture.FrameRate <= 0 || picture.FrameRate > most)) {
        picture.FrameRate = most;
    }
    return picture;
}

// The rate of the audio stream as the output gets it, bits per second; what the plan sets on it.
struct TAudioRate {
    int64_t Bitrate = 0;
    int64_t RateToSet = 0; // the -b:a an encoded stream gets; 0: its options stay
};

TAudioRate AudioRateOf(const TVideoInfo& info, const QStringList& arguments,
                       const std::vector<TStreamFit>& fits) {
    const TStreamInfo* input = info.Streams.First(TStreamKind::Audio);
    const bool copied = std::any_of(fits.begin(), fits.end(), [](const TStreamFit& fit) {
        return fit.Kind == TStreamKind::Audio && fit.Copy;
    });
    if (copied && input != nullptr && input->Bitrate > 0) {
        return {input->Bitrate, 0};
    }
    const QString encoder = LastValue(arguments, QStringLiteral("-c:a"));
    if (IsLosslessAudio(encoder)) {
        constexpr int kSampleBits = 16;
        constexpr int kUsualSampleRate = 48000;
        int rate = LastValue(arguments, QStringLiteral("-ar")).toInt();
        int channels = LastValue(arguments, QStringLiteral("-ac")).toInt();
        if (rate <= 0) {
            rate = input && input->SampleRate > 0 ? input->SampleRate
                   : info.AudioSamplingRate > 0   ? info.AudioSamplingRate
                                                  : kUsualSampleRate;
        }
        if (channels <= 0) {
            channels = input && input->Channels > 0 ? input->Channels : (info.Mono ? 1 : 2);
        }
        // Lossless compression makes it smaller; the plain samples bound it.
        return {int64_t{rate} * channels * kSampleBits, 0};
    }
    const int64_t given = std::llround(BitrateOf(LastValue(arguments, QStringLiteral("-b:a"))));
    const int64_t rate = given > 0 ? given : DefaultAudioBitrate(encoder);
    return {rate, rate};
}

int64_t Overhead(const QString& extension, int64_t durationMs, double packetsPerSecond) {
    const TOverheadModel model = OverheadOf(extension);
    return std::llround(model.FixedBytes + model.BytesPerPacket * packetsPerSecond *
                                               static_cast<double>(durationMs) / kMsPerSecond);
}

double BytesOf(double bitsPerSecond, int64_t durationMs) {
    return bitsPerSecond * static_cast<double>(durationMs) / kMsPerSecond / kBitsPerByte;
}

int64_t RateFor(double bytes, int64_t durationMs) {
    return std::llround(bytes * kBitsPerByte * kMsPerSecond / static_cast<double>(durationMs));
}

TTargetPlan PlanAudioOnly(const TVideoInfo& info, const QStringList& arguments,
                          const QString& extension, int64_t target, double aim) {
    const QString encoder = LastValue(arguments, QStringLiteral("-c:a"));
    if (IsLosslessAudio(encoder)) {
        return Refused(target,
                       QStringLiteral("the profile's audio encoder %1 is lossless, so its size "
                                      "cannot be chosen")
                           .arg(encoder));
    }
    const int64_t duration = info.DurationMSec;
    const int64_t overhead = Overhead(extension, duration, kAudioPacketsPerSecond);
    const double aimed = static_cast<double>(target) * aim;
    const int64_t rate = RateFor(aimed - static_cast<double>(overhead), duration);
    if (rate < kMinAudioBitrate) {
        const double smallest =
            (BytesOf(kMinAudioBitrate, duration) + static_cast<double>(overhead)) / aim;
        return Refused(target, QStringLiteral("the sound would get %1, under the least %2; the "
                                              "smallest size that would work is %3")
                                   .arg(Kbps(static_cast<double>(std::max<int64_t>(rate, 0))),
                                        Kbps(kMinAudioBitrate), SmallestSizeText(smallest)));
    }
    TTargetPlan plan;
    plan.Ok = true;
    plan.Rate = {target, QStringLiteral("-b:a"), std::min(rate, MaxAudioBitrate(encoder)), overhead,
                 duration};
    plan.AudioBitrate = plan.Rate.Bitrate;
    plan.OverheadBytes = overhead;
    return plan;
}

} // namespace

TTargetPlan PlanTargetSize(const TVideoInfo& info, const QStringList& profileArguments,
                           const std::vector<TStreamFit>& fits, const QString& extension,
                           int64_t targetBytes, double aim) {
    const int64_t duration = info.DurationMSec;
    if (duration <= 0) {
        return Refused(targetBytes, QStringLiteral("the input's duration is unknown"));
    }
    const bool inputVideo =
        info.Streams.First(TStreamKind::Video) != nullptr || !info.VideoCodec.isEmpty();
    const bool inputAudio =
        info.Streams.First(TStreamKind::Audio) != nullptr || !info.AudioCodec.isEmpty();
    const bool video = inputVideo && !HasFlag(profileArguments, "-vn");
    const bool audio = inputAudio && !HasFlag(profileArguments, "-an");
    if (!video) {
        if (!audio) {
            return Refused(targetBytes, QStringLiteral("the output gets no video or sound"));
        }
        return PlanAudioOnly(info, profileArguments, extension, targetBytes, aim);
    }
    const TPicture picture = PictureOf(info, profileArguments);
    const TAudioRate sound = audio ? AudioRateOf(info, profileArguments, fits) : TAudioRate{};
    const double packets = (picture.FrameRate > 0 ? picture.FrameRate : kUsualFrameRate) +
                           (audio ? kAudioPacketsPerSecond : 0);
    const int64_t overhead = Overhead(extension, duration, packets);
    const double fixed =
        BytesOf(static_cast<double>(sound.Bitrate), duration) + static_cast<double>(overhead);
    // The least rate for the picture; unknown (0) when its size or rate is.
    const double pixelsPerSecond =
        static_cast<double>(picture.Width) * picture.Height * picture.FrameRate;
    const double floorRate = std::max(pixelsPerSecond, 0.0) * kMinBitsPerPixel;
    const double smallest = (fixed + BytesOf(floorRate, duration)) / aim;
    const double aimed = static_cast<double>(targetBytes) * aim;
    if (fixed >= aimed) {
        return Refused(targetBytes,
                       QStringLiteral("the sound and the container alone take %1; the smallest "
                                      "size that would work is %2")
                           .arg(ByteSizeText(std::llround(fixed)), SmallestSizeText(smallest)));
    }
    const int64_t rate = RateFor(aimed - fixed, duration);
    if (static_cast<double>(rate) < floorRate) {
        return Refused(
            targetBytes,
            QStringLiteral("the video would get %1, under the least %2 that a %3x%4 "
                           "picture at %5 fps needs; the smallest size that would "
                           "work is %6")
                .arg(Kbps(static_cast<double>(rate)), Kbps(floorRate))
                .arg(picture.Width)
                .arg(picture.Height)
                .arg(QString::number(picture.FrameRate, 'g', 4), SmallestSizeText(smallest)));
    }
    TTargetPlan plan;
    plan.Ok = true;
    plan.Rate = {targetBytes, QStringLiteral("-b:v"), rate, std::llround(fixed), duration};
    plan.AudioBitrate = sound.Bitrate;
    plan.OverheadBytes = overhead;
    if (sound.RateToSet > 0) {
        plan.AudioBitrate = sound.RateToSet;
    }
    return plan;
}

QStringList WithTargetBitrate(const QStringList& arguments, const QString& option,
                              int64_t bitrate) {
    if (option == QStringLiteral("-b:a")) {
        static const QSet<QString> quality{QStringLiteral("-q:a"), QStringLiteral("-qscale:a"),
                                           QStringLiteral("-aq")};
        return WithValue(Without(arguments, quality), option, QString::number(bitrate));
    }
    static const QSet<QString> quality{QStringLiteral("-crf"), QStringLiteral("-q:v"),
                                       QStringLiteral("-qscale:v"), QStringLiteral("-qp"),
                                       QStringLiteral("-cq")};
    QStringList result = Without(arguments, quality);
    const double before = BitrateOf(LastValue(result, option));
    const double most = BitrateOf(LastValue(result, QStringLiteral("-maxrate")));
    result = WithValue(result, option, QString::number(bitrate));
    const auto rate = static_cast<double>(bitrate);
    if (most > 0 && most < rate) {
        // The cap keeps its distance from the average, or half the average above it when the
        // profile sets no average; the buffer grows with the cap.
        constexpr double kUsualHeadroom = 1.5;
        const double headroom = before > 0 ? std::max(most / before, 1.0) : kUsualHeadroom;
        const double raised = rate * headroom;
        result =
            WithValue(result, QStringLiteral("-maxrate"), QString::number(std::llround(raised)));
        if (const double buffer = BitrateOf(LastValue(result, QStringLiteral("-bufsize")));
            buffer > 0) {
            result = WithValue(result, QStringLiteral("-bufsize"),
                               QString::number(std::llround(buffer * raised / most)));
        }
    }
    return result;
}

QStringList TargetArguments(const QStringList& profileArguments, const TTargetPlan& plan) {
    if (!plan.Ok) {
        return profileArguments;
    }
    QStringList result = WithTargetBitrate(profileArguments, plan.Rate.Option, plan.Rate.Bitrate);
    const bool audioCopied = LastValue(result, QStringLiteral("-c:a")) == QStringLiteral("copy");
    if (plan.Rate.Option == QStringLiteral("-b:v") && plan.AudioBitrate > 0 && !audioCopied &&
        !IsLosslessAudio(LastValue(result, QStringLiteral("-c:a"))) && !HasFlag(result, "-an")) {
        result = WithTargetBitrate(result, QStringLiteral("-b:a"), plan.AudioBitrate);
    }
    return result;
}

TTargetCheck CheckTargetResult(const TTargetRate& rate, int64_t bytes, int corrections) {
    const auto target = static_cast<double>(rate.TargetBytes);
    const auto written = static_cast<double>(bytes);
    const QString sizes = QStringLiteral("%1 for the target %2 at %3")
                              .arg(ByteSizeText(bytes), ByteSizeText(rate.TargetBytes),
                                   Kbps(static_cast<double>(rate.Bitrate)));
    const bool over = written > target;
    const bool farUnder = written < target * (1 - kTargetLeeway);
    const bool correctable = corrections < kMaxTargetCorrections;
    if (!over && !(farUnder && correctable)) {
        return {TTargetCheck::TAction::Keep, rate.Bitrate,
                QStringLiteral("The output is %1%2.")
                    .arg(sizes, farUnder ? QStringLiteral(" (the encoder fills it no further)")
                                         : QString())};
    }
    if (over && !correctable) {
        return {TTargetCheck::TAction::Fail, rate.Bitrate,
                QStringLiteral("The output is %1, over the target after %2 corrected runs.")
                    .arg(sizes)
                    .arg(corrections)};
    }
    // A second run under the target keeps more margin than the first: its encoder erred once.
    constexpr double kCorrectedAimStep = 0.01;
    const double aim = over ? kTargetAim - kCorrectedAimStep * (corrections + 1) : kTargetAim;
    const auto fixed = static_cast<double>(rate.FixedBytes);
    const double moved = written - fixed;
    const double wanted = target * aim - fixed;
    const double factor = moved > 0 && wanted > 0 ? wanted / moved : target * aim / written;
    const int64_t corrected =
        std::max<int64_t>(std::llround(static_cast<double>(rate.Bitrate) * factor), 1);
    return {TTargetCheck::TAction::Rerun, corrected,
            QStringLiteral("The output is %1, %2 the target: run again at %3.")
                .arg(sizes, over ? QStringLiteral("over") : QStringLiteral("far under"),
                     Kbps(static_cast<double>(corrected)))};
}
