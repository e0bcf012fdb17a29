#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Lets test failures print texts readably.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Media made at test time with the real encoder.
namespace testmedia {

// Runs the encoder with the arguments; true when it exits 0.
bool RunFfmpeg(const QStringList& args, QByteArray* errorOutput = nullptr);

// A clip of the given length: video (testsrc, size, 25 fps) and/or audio (sine, stereo 48 kHz).
bool MakeClip(const QString& path, double seconds, bool video = true, bool audio = true,
              const QString& size = QStringLiteral("160x120"));

// What `ffmpeg -i FILE` prints to standard error.
QByteArray InfoOutput(const QString& path);

// Path of the child program for runner tests.
QString TestChild();

} // namespace testmedia
