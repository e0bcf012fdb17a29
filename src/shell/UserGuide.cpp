/*
 * Builds the possible paths of the user guide from the program's folder and picks the first that
 * is a regular file.
 */
#include "shell/UserGuide.h"

#include <QDir>
#include <QFileInfo>

QStringList UserGuideCandidates(const QString& appFolder) {
    const QDir folder(appFolder);
    // From /usr/lib/quorell/ the first becomes /usr/share/doc/quorell/user-guide.html once
    // cleanPath() resolves the dots.
    return {
        QDir::cleanPath(folder.filePath(QStringLiteral("../../share/doc/quorell/user-guide.html"))),
        QDir::cleanPath(folder.filePath(QStringLiteral("../doc/user-guide.html")))};
}

QString FindUserGuide(const QString& appFolder) {
    for (const QString& candidate : UserGuideCandidates(appFolder)) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return {};
}
