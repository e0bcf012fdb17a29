/*
 * Reduces a job's relative folder to its plain parts and appends it to the output folder, or falls
 * back to the output folder itself when the relative one is refused.
 */
#include "RelativeFolder.h"

#include "support/DebugLog.h"
#include "support/FileUtils.h"

#include <QStringList>

std::optional<QString> CleanRelativeFolder(const QString& relative) {
    if (relative.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    QStringList parts;
    // Skipped empty parts make "a//./b/" come out as "a/b". One ".." refuses the whole path, even
    // in "a/../b".
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("..")) {
            return std::nullopt;
        }
        if (part != QStringLiteral(".")) {
            parts << part;
        }
    }
    return parts.join(QLatin1Char('/'));
}

QString JobOutputFolder(const QString& outputFolder, const QString& relative) {
    const std::optional<QString> clean = CleanRelativeFolder(relative);
    if (!clean) {
        Log(QStringLiteral("Relative folder refused, the output folder is taken: ") + relative);
        return outputFolder;
    }
    return clean->isEmpty() ? outputFolder : WithTrailingBackslash(outputFolder) + *clean;
}
