/*
 * Runs the ffmpeg program in blocking calls, so that tests can make small media files and see what
 * the encoder says about them. MakeClip turns its flags into an argument list with generated
 * sources and passes it to RunFfmpeg, which judges success by the exit code. InfoOutput starts the
 * program itself and hands back just its text.
 */
#include "TestMedia.h"

#include <QProcess>

namespace testmedia {

bool RunFfmpeg(const QStringList& args, QByteArray* errorOutput) {
    QProcess process;
    process.start(QStringLiteral(QUORELL_FFMPEG), QStringList{"-hide_banner", "-nostdin"} + args);
    process.waitForFinished(120000);
    if (errorOutput != nullptr) {
        *errorOutput = process.readAllStandardError();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool MakeClip(const QString& path, double seconds, bool video, bool audio, const QString& size) {
    const QString length = QString::number(seconds);
    QStringList args{"-y"};
    if (video) {
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(size, length);
    }
    if (audio) {
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(length)
             << "-ac"
             << "2";
    }
    // ffmpeg applies options to the next file named, so the codecs come after both inputs and
    // before the output path.
    if (video) {
        args << "-c:v"
             << "mpeg4"
             << "-q:v"
             << "5";
    }
    if (audio) {
        args << "-c:a" << (path.endsWith(".mp3") ? "libmp3lame" : "aac");
    }
    args << path;
    return RunFfmpeg(args);
}

QByteArray InfoOutput(const QString& path) {
    QProcess process;
    process.start(QStringLiteral(QUORELL_FFMPEG), {"-i", path});
    process.waitForFinished(60000);
    // Without an output file ffmpeg exits with an error even after printing the information, so
    // the exit code is not looked at.
    return process.readAllStandardError();
}

QString TestChild() {
    return QStringLiteral(QUORELL_TEST_BIN_DIR "/quorell_test_child");
}

} // namespace testmedia
