#pragma once

#include "engine/StreamInfo.h"

#include <QString>

// How far an output's duration may be from its input's, as a fraction of the input's.
inline constexpr double kDurationTolerance = 0.05;

// What ffprobe reads from a media file.
struct TMediaProbe {
    bool Readable = false;
    double Duration = 0; // seconds; 0 when unknown
    bool HasVideo = false;
    bool HasAudio = false;
    QString Error; // ffprobe's complaint when the file is not readable
};

// Runs ffprobe on the file. Safe to call from any thread.
TMediaProbe ProbeMedia(const QString& ffprobe, const QString& file);

// Makes the reference clips with the encoder: 3 s of 640x360 video at 25 fps with stereo
// 48 kHz sound, and the same sound alone. Throws TError when the encoder fails.
void MakeReferenceClips(const QString& ffmpeg, const QString& videoClip, const QString& audioClip);

// Reads every stream of the file with ffprobe's JSON report. False when ffprobe fails or gives no
// such report.
bool ProbeStreams(const QString& ffprobe, const QString& file, TStreamsInfo& streams);

// Empty when the encoder decodes the whole file without a word on its error output and exits with
// success; else what it said.
QString DecodeProblem(const QString& ffmpeg, const QString& file);

// Makes a clip whose video no profile may copy: 3 s of 640x360 MPEG-4 Part 2 video at the
// highest quality with 16-bit PCM sound, in Matroska. Throws TError when the encoder fails.
void MakeMisfitClip(const QString& ffmpeg, const QString& path);
