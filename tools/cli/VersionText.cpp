/*
 * Builds the version text by running the default encoder once with -version and taking its first
 * line of output; an empty line counts as an encoder that cannot be run.
 */
#include "VersionText.h"

#include "platform/EncoderPath.h"

#include <QProcess>

#ifndef QUORELL_VERSION
#define QUORELL_VERSION ""
#endif

namespace {

constexpr int kEncoderWaitMs = 10000;

// The first line the encoder prints for "-version" ("ffmpeg version 5.1.6 ..."); empty when it
// could not be run or printed nothing.
QString EncoderVersionLine(const QString& encoder) {
    QProcess process;
    // Keeps the encoder's error output out of the version line.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(encoder, {QStringLiteral("-version")});
    if (!process.waitForFinished(kEncoderWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        // Waits for the killed process to end before the QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return output.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

TVersionReport VersionReport() {
    TVersionReport report;
    const QString encoder = DefaultEncoder();
    const QString line = EncoderVersionLine(encoder);
    report.EncoderRuns = !line.isEmpty();
    // One arg call fills all places at once, so a %1 inside the encoder path is not replaced.
    report.Text = QStringLiteral("quorell-cli %1\nencoder: %2\n%3\n")
                      .arg(QStringLiteral(QUORELL_VERSION), encoder,
                           report.EncoderRuns ? line : QStringLiteral("the encoder cannot be run"));
    return report;
}
