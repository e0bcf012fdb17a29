/*
 * Holds the video and audio extension lists, each built once at its first call, and joins them for
 * callers that want both. HasMediaExtension checks a path against a lower-case set made from the
 * same entries, so a new extension need be added to one list alone.
 */
#include "MediaExtensions.h"

#include <QSet>

const QStringList& VideoExtensions() {
    static const QStringList extensions{"AVI",  "AVS", "MPG",  "MPEG", "M1V", "M2V", "M2P",  "VOB",
                                        "MPE",  "ASF", "WMV",  "ASX",  "WAX", "MOV", "RM",   "RMVB",
                                        "FLV",  "3GP", "3GPP", "3G2",  "MP4", "M4V", "TIVO", "MKV",
                                        "WEBM", "OGV", "TS",   "M2TS", "MTS", "DV",  "MXF"};
    return extensions;
}

const QStringList& AudioExtensions() {
    static const QStringList extensions{"MP3",  "WAV", "OGG",  "OGA",  "OPUS", "WMA",
                                        "AIFF", "AIF", "MPC",  "FLAC", "AAC",  "AC3",
                                        "APE",  "MID", "MIDI", "M4A",  "MKA",  "WAVE"};
    return extensions;
}

QStringList MediaExtensions() {
    return VideoExtensions() + AudioExtensions();
}

bool HasMediaExtension(const QString& path) {
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const QString& extension : MediaExtensions()) {
            set.insert(extension.toLower());
        }
        return set;
    }();
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    // The point must follow the last slash: "/clips.mp4/readme" has its point in the folder and is
    // refused, as is a name without one (-1 > -1 is false).
    return dot > slash && extensions.contains(path.mid(dot + 1).toLower());
}
