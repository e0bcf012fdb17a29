/*
 * Turns the JSON report of ffprobe into the stream records that the rest of the engine reads, and
 * finds the ffprobe program to run. StreamProbeOptions asks for the sections that ParseStreamProbe
 * later looks up by key, so the two have to change together. The parser passes each stream object
 * to StreamOf, which reads its numbers through NumberOf and its rates through FrameRateOf. Fields
 * that are absent or unreadable mostly end as zero or empty, and a few of these have a second
 * source that is tried next.
 */
#include "StreamInfo.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace {

// JSON numbers come as numbers or as texts, depending on the field.
int64_t NumberOf(const QJsonValue& value) {
    if (value.isDouble()) {
        return static_cast<int64_t>(value.toDouble());
    }
    bool ok = false;
    // A missing field gives an empty text, which fails to parse just as "N/A" does, so both end as
    // 0, the value for unknown.
    const qlonglong number = value.toString().toLongLong(&ok);
    return ok ? number : 0;
}

// The bits per component a pixel format name states ("yuv420p10le"); 8 for the plain formats.
int DepthOfPixelFormat(const QString& format) {
    if (format.isEmpty()) {
        return 0;
    }
    // The two digits must follow a "p" and close the name, apart from the byte order:
    // "yuv420p10le" gives 10, while "yuv420p" has no digits there and falls to 8.
    static const QRegularExpression depth(QStringLiteral("p(\\d{2})(le|be)?$"));
    const QRegularExpressionMatch match = depth.match(format);
    return match.hasMatch() ? match.captured(1).toInt() : 8;
}

TStreamInfo StreamOf(const QJsonObject& stream) {
    TStreamInfo info;
    const QString type = stream.value(QStringLiteral("codec_type")).toString();
    info.Kind = type == QStringLiteral("video")   ? TStreamKind::Video
                : type == QStringLiteral("audio") ? TStreamKind::Audio
                                                  : TStreamKind::Other;
    info.Index = static_cast<int>(NumberOf(stream.value(QStringLiteral("index"))));
    info.Codec = stream.value(QStringLiteral("codec_name")).toString();
    info.Profile = stream.value(QStringLiteral("profile")).toString();
    // A negative level, which ffprobe reports when it knows none, becomes 0.
    info.Level = std::max(0, static_cast<int>(NumberOf(stream.value(QStringLiteral("level")))));
    info.PixelFormat = stream.value(QStringLiteral("pix_fmt")).toString();
    info.BitDepth = static_cast<int>(NumberOf(stream.value(QStringLiteral("bits_per_raw_sample"))));
    // Streams without a pixel format, such as audio, keep 0 here.
    if (info.BitDepth == 0) {
        info.BitDepth = DepthOfPixelFormat(info.PixelFormat);
    }
    info.Width = static_cast<int>(NumberOf(stream.value(QStringLiteral("width"))));
    info.Height = static_cast<int>(NumberOf(stream.value(QStringLiteral("height"))));
    info.SampleAspect = stream.value(QStringLiteral("sample_aspect_ratio")).toString();
    if (info.Kind == TStreamKind::Video) {
        info.FrameRate = FrameRateOf(stream.value(QStringLiteral("avg_frame_rate")).toString());
        // An average of "0/0" reads as 0, and the stream's base rate then stands in for it.
        if (info.FrameRate <= 0) {
            info.FrameRate = FrameRateOf(stream.value(QStringLiteral("r_frame_rate")).toString());
        }
    }
    info.Bitrate = NumberOf(stream.value(QStringLiteral("bit_rate")));
    if (info.Bitrate == 0) {
        // Matroska keeps a stream's bitrate among its tags, when the writer put it there.
        info.Bitrate =
            NumberOf(stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("BPS")));
    }
    info.SampleRate = static_cast<int>(NumberOf(stream.value(QStringLiteral("sample_rate"))));
    info.Channels = static_cast<int>(NumberOf(stream.value(QStringLiteral("channels"))));
    info.AttachedPicture = NumberOf(stream.value(QStringLiteral("disposition"))
                                        .toObject()
                                        .value(QStringLiteral("attached_pic"))) != 0;
    return info;
}

} // namespace

// "30000/1001" gives about 29.97 and "25" is returned as it is. The check on the denominator keeps
// "0/0" from becoming a NaN that would spread through later sums.
double FrameRateOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    bool ok = false;
    const double numerator = parts.value(0).toDouble(&ok);
    if (!ok) {
        return 0.0;
    }
    if (parts.size() == 1) {
        return numerator;
    }
    const double denominator = parts.value(1).toDouble(&ok);
    return ok && denominator > 0 ? numerator / denominator : 0.0;
}

bool TStreamInfo::SquarePixels() const {
    const QStringList parts = SampleAspect.split(QLatin1Char(':'));
    // "0:1" and an empty text both end here as square; "4:3" goes on to the comparison and is not.
    if (parts.size() != 2 || parts[0].toInt() == 0) {
        return true;
    }
    return parts[0].toInt() == parts[1].toInt();
}

// The result points into All, so it is valid only while this object lives and All is not changed.
const TStreamInfo* TStreamsInfo::First(TStreamKind kind) const {
    for (const TStreamInfo& stream : All) {
        if (stream.Kind == kind && !stream.AttachedPicture) {
            return &stream;
        }
    }
    return nullptr;
}

QStringList StreamProbeOptions() {
    return {
        QStringLiteral("-v"),   QStringLiteral("error"),         QStringLiteral("-print_format"),
        QStringLiteral("json"), QStringLiteral("-show_streams"), QStringLiteral("-show_format")};
}

bool ParseStreamProbe(const QByteArray& json, TStreamsInfo& info) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonValue streams = root.value(QStringLiteral("streams"));
    if (!streams.isArray()) {
        return false;
    }
    // Filled apart from the caller's record and moved over at the end, so that no failed parse
    // leaves it half written. An empty streams array still succeeds, and a missing format section
    // only leaves the container empty and the total bitrate 0.
    TStreamsInfo read;
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    read.Container = format.value(QStringLiteral("format_name")).toString();
    read.Bitrate = NumberOf(format.value(QStringLiteral("bit_rate")));
    for (const QJsonValue& stream : streams.toArray()) {
        if (stream.isObject()) {
            read.All.push_back(StreamOf(stream.toObject()));
        }
    }
    info = std::move(read);
    return true;
}

QString StreamProberFor(const QString& encoder) {
    const QString name = QStringLiteral("ffprobe");
    // A bare name is looked up on the path; when nothing is found, the plain name is returned and
    // starting it is left to fail.
    if (!encoder.contains(QLatin1Char('/'))) {
        const QString onPath = QStandardPaths::findExecutable(name);
        return onPath.isEmpty() ? name : onPath;
    }
    const QString beside = QFileInfo(encoder).absolutePath() + QLatin1Char('/') + name;
    if (QFileInfo(beside).isExecutable()) {
        return beside;
    }
    // An encoder that is a link to the system's: the prober beside the program it names.
    const QString target = QFileInfo(encoder).canonicalFilePath();
    // The canonical path is empty when the encoder does not exist. For /opt/app/ffmpeg linking to
    // /usr/bin/ffmpeg, /opt/app/ffprobe is tried first, then /usr/bin/ffprobe.
    if (!target.isEmpty()) {
        const QString besideTarget = QFileInfo(target).absolutePath() + QLatin1Char('/') + name;
        if (QFileInfo(besideTarget).isExecutable()) {
            return besideTarget;
        }
    }
    // Reached when neither place has an executable prober, so a returned path does not prove that
    // the program exists.
    return beside;
}
