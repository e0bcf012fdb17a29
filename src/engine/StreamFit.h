#pragma once

#include "engine/StreamInfo.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The thresholds the decision needs beyond the profile's options.
struct TFitLimits {
    // For a profile that sets no video bitrate (the encoder's constant quality): the most bits per
    // pixel and frame a stream of that codec may have to be copied; 0 when none is known, and such
    // a stream is then encoded.
    std::function<double(const QString& codec)> QualityBitsPerPixel;
    // How far above a profile's bitrate bound a stream may be and still be copied, as a fraction
    // of the bound: the profile's own encoder overshoots its average a little on short files.
    double BitrateTolerance = 0.0;
};

// The limits measured on the catalogue's own profiles (figures beside them in the source).
TFitLimits MeasuredFitLimits();

// Whether one output stream is copied from the input or encoded, and why, in words.
struct TStreamFit {
    TStreamKind Kind = TStreamKind::Video;
    int InputIndex = -1; // the input stream it comes from
    bool Copy = false;
    QString Reason; // "video copied: h264 High 4.0, 1280x720, 25 fps fits" or why it is encoded

    bool operator==(const TStreamFit& other) const = default;
};

// Decides, for the video and the audio stream the conversion writes, whether the input's stream
// already is what the profile's options would make of it. `arguments` are the profile's options
// as encoder arguments and `extension` the output container's (with its point). A stream is copied
// only when every constraint the options set holds for it; an option the decision does not know,
// or one that changes the picture or the sound, means encode. Streams the output does not get
// (no such input stream, or the options drop it) have no entry.
std::vector<TStreamFit> DecideStreamFit(const TStreamsInfo& input, const QStringList& arguments,
                                        const QString& extension, const TFitLimits& limits = {});

// The profile's options with the copied streams' options replaced by a copy of the stream the
// decision looked at: each copied kind loses every option that tells its encoder what to make and
// gets "-c:v copy" or "-c:a copy"; the streams the output gets are then named with -map, so that
// the output takes exactly the streams decided on. Unchanged when nothing is copied.
QStringList CopyStreamArguments(const QStringList& arguments, const std::vector<TStreamFit>& fits);

// A bitrate option's value ("6000k", "1.5M" or plain bits per second) in bits per second; 0 when
// unreadable.
double BitrateOf(const QString& text);

// True when any stream is copied.
bool AnyStreamCopied(const std::vector<TStreamFit>& fits);

// A bitrate as the options write it ("6000k", "1.5M" or plain bits per second); 0 when unreadable.
double BitrateOf(const QString& text);

// The codec an encoder writes ("libx264" -> "h264"); empty for an encoder this does not know.
QString CodecOfEncoder(const QString& encoder);
