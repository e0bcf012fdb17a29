/*
 * Looks for ffmpeg in two places in order, accepting the one beside the program only if it is an
 * executable file.
 */
#include "EncoderPath.h"

#include "support/FileUtils.h"

#include <QFileInfo>
#include <QStandardPaths>

QString DefaultEncoder() {
    const QString beside = ApplicationFolder() + QStringLiteral("ffmpeg");
    const QFileInfo info(beside);
    if (info.isFile() && info.isExecutable()) {
        return beside;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return onPath.isEmpty() ? beside : onPath;
}
