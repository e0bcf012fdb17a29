#pragma once

#include "engine/StreamInfo.h"

#include <QString>
#include <QtGlobal>

// Media information of one input file. The output parser fills Duration, DurationMSec,
// FramesCount, VideoCodec, FrameSize, FPS, AudioCodec and AudioSamplingRate; the other fields are
// carried (job records, batch lists) but nothing fills them. The media queries fill Streams from
// the stream prober when the file is added; it stays empty where the prober gave nothing.
struct TVideoInfo {
    QString Duration;        // as the encoder printed it, fraction padded to three digits
    qint64 DurationMSec = 0; // 0 when unknown
    int FramesCount = 0;     // estimated from the duration and the frame rate
    QString VideoCodec;      // first item of the first video stream line
    int FrameWidth = 0;
    int FrameHeight = 0;
    QString FrameSize; // third item of the first video stream line, as printed
    int VideoBitrate = 0;
    double FPS = 0.0; // 0 when not found, -1 when found but not a number
    QString AudioCodec;
    int AudioSamplingRate = 0;
    bool Stereo = false;
    bool Mono = false;
    TStreamsInfo Streams;

    bool operator==(const TVideoInfo& other) const = default;
};
