/*
 * Runs ffmpeg and ffprobe as child processes, blocking until each ends or its time limit passes,
 * to make the test clips and to inspect files. Making a clip throws TError on failure, while the
 * probing and decoding functions report failure in their result. On a timeout the process is
 * killed and waited for again before its QProcess goes. The clips are built from the same
 * three-second tone, and those with video from the same test picture.
 */
#include "MediaProbe.h"

#include "engine/JobPlan.h"
#include "support/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>

namespace {

constexpr int kProbeTimeoutMs = 60000;
constexpr int kClipTimeoutMs = 120000;

constexpr int kDecodeTimeoutMs = 120000;

void RunEncoder(const QString& ffmpeg, const QStringList& args) {
    QProcess process;
    // Merged, so that the thrown message holds what the encoder wrote to either channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, args);
    // waitForFinished also returns false when the program could not be started, so that case
    // throws too. After an ordinary non-zero exit, kill has nothing left to do.
    if (!process.waitForFinished(kClipTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        throw TError(QStringLiteral("Cannot make a reference clip: %1")
                         .arg(QString::fromLocal8Bit(process.readAll()).trimmed()));
    }
}

// Three seconds of the moving test picture and a stereo tone, as the encoder's first arguments.
const QString kSound = QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3");

// The order matters to ffmpeg: options before an -i describe that input, and -ac 2 after the last
// one applies to the output, turning the mono sine into stereo. Callers append codecs and the
// path. -y overwrites an existing clip instead of asking.
QStringList ClipSources() {
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=640x360:rate=25:duration=3"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            kSound,
            QStringLiteral("-ac"),
            QStringLiteral("2")};
}

} // namespace

TMediaProbe ProbeMedia(const QString& ffprobe, const QString& file) {
    TMediaProbe result;
    QProcess process;
    process.start(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration:stream=codec_type,duration"),
                   QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!process.waitForFinished(kProbeTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.Error = QStringLiteral("ffprobe did not finish");
        return result;
    }
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() != 0) {
        result.Error = QString::fromLocal8Bit(errors).trimmed();
        return result;
    }
    // Output that is not JSON gives an empty object, hence no streams and an unreadable result.
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    double streamDuration = 0;
    for (const QJsonValue& stream : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject object = stream.toObject();
        const QString type = object.value(QStringLiteral("codec_type")).toString();
        result.HasVideo = result.HasVideo || type == QLatin1String("video");
        result.HasAudio = result.HasAudio || type == QLatin1String("audio");
        // ffprobe writes durations as strings; a missing or non-numeric one becomes 0 and does not
        // raise the maximum.
        streamDuration = std::max(streamDuration,
                                  object.value(QStringLiteral("duration")).toString().toDouble());
    }
    bool ok = false;
    const double duration = root.value(QStringLiteral("format"))
                                .toObject()
                                .value(QStringLiteral("duration"))
                                .toString()
                                .toDouble(&ok);
    // The container's duration wins when it is a positive number. Without one, streams of 2.96 and
    // 3.00 s give 3.00.
    result.Duration = ok && duration > 0 ? duration : streamDuration;
    // A file holding only other kinds of stream, such as subtitles, counts as unreadable.
    result.Readable = result.HasVideo || result.HasAudio;
    if (!result.Readable) {
        result.Error = QStringLiteral("no streams");
    }
    return result;
}

void MakeReferenceClips(const QString& ffmpeg, const QString& videoClip, const QString& audioClip) {
    // -shortest ends the file with the shorter of its two streams. If this call throws, the audio
    // clip is not made.
    RunEncoder(ffmpeg,
               ClipSources() + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                           QStringLiteral("-preset"), QStringLiteral("veryfast"),
                                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                           QStringLiteral("-c:a"), QStringLiteral("aac"),
                                           QStringLiteral("-b:a"), QStringLiteral("160k"),
                                           QStringLiteral("-shortest"), videoClip});
    RunEncoder(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), kSound,
                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                        QStringLiteral("pcm_s16le"), audioClip});
}

bool ProbeStreams(const QString& ffprobe, const QString& file, TStreamsInfo& streams) {
    QProcess process;
    process.start(ffprobe, StreamProbeOptions() + MediaQueryArguments(file));
    if (!process.waitForFinished(kProbeTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Parsing is skipped after a failing exit code, so streams is then left as the caller passed
    // it.
    return process.exitCode() == 0 && ParseStreamProbe(process.readAllStandardOutput(), streams);
}

// Decodes the whole file to the null muxer, so no media file is written. With -v error ffmpeg
// prints only errors, so text on the error channel counts as a problem even after exit code 0. The
// result is empty when there is nothing to report.
QString DecodeProblem(const QString& ffmpeg, const QString& file) {
    QProcess process;
    process.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                           QStringLiteral("error"), QStringLiteral("-i"), file,
                           QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!process.waitForFinished(kDecodeTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("the decoder did not finish");
    }
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitCode() != 0) {
        return QStringLiteral("the decoder failed (%1): %2").arg(process.exitCode()).arg(errors);
    }
    return errors.isEmpty() ? QString() : QStringLiteral("the decoder complained: ") + errors;
}

// Pairs MPEG-4 Part 2 video at a very fine quantiser with uncompressed audio. CopyCheck fails a
// profile that would copy the misfit clip's video, so a change of codec or quality here can change
// those verdicts.
void MakeMisfitClip(const QString& ffmpeg, const QString& path) {
    RunEncoder(ffmpeg,
               ClipSources() + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                           QStringLiteral("-q:v"), QStringLiteral("1"),
                                           QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                           QStringLiteral("-shortest"), path});
}
