#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

enum class TStreamKind { Video, Audio, Other };

// What the stream prober tells about one stream of a file. Zero or empty means unknown.
struct TStreamInfo {
    TStreamKind Kind = TStreamKind::Other;
    int Index = -1;      // the stream's number in the file
    QString Codec;       // the decoder's short name: "h264", "aac", "flac", ...
    QString Profile;     // the codec profile as the prober names it: "High", "Main 10", "LC"
    int Level = 0;       // as the prober gives it: 31 for H.264 level 3.1; 0 unknown
    QString PixelFormat; // "yuv420p", "yuv420p10le"
    int BitDepth = 0;    // bits per component
    int Width = 0;
    int Height = 0;
    QString SampleAspect;   // the pixels' shape, "1:1" for square ones; "0:1" or empty unknown
    double FrameRate = 0.0; // frames per second
    int64_t Bitrate = 0;    // bits per second
    int SampleRate = 0;     // Hz
    int Channels = 0;
    bool AttachedPicture = false; // a cover picture, not a moving picture

    // True when the pixels are square or their shape is unknown (and taken as square).
    bool SquarePixels() const;

    bool operator==(const TStreamInfo& other) const = default;
};

// The streams of a file and the prober's name of its container ("matroska,webm").
struct TStreamsInfo {
    QString Container;
    int64_t Bitrate = 0; // the whole file's, bits per second; 0 unknown
    std::vector<TStreamInfo> All;

    // The first stream of that kind that is no cover picture; nullptr when there is none.
    const TStreamInfo* First(TStreamKind kind) const;

    bool operator==(const TStreamsInfo& other) const = default;
};

// A rate written as "30000/1001" or "25"; 0 for "0/0" and anything unreadable.
double FrameRateOf(const QString& text);

// The prober's arguments before the input: JSON with every stream and the container.
QStringList StreamProbeOptions();

// Reads the prober's JSON text. False (and `info` untouched) when the text is no such report.
bool ParseStreamProbe(const QByteArray& json, TStreamsInfo& info);

// The stream prober that belongs to the encoder: the program beside it (or beside the program a
// link to the encoder names), or the one on the path when the encoder is given without a folder.
QString StreamProberFor(const QString& encoder);
