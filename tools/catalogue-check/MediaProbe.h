#pragma once

#include <QString>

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
