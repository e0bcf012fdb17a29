#include "catalogue/CustomFormats.h"

#include "catalogue/CatalogueDocument.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"

#include <QFileInfo>

QString CustomFormatsFileName() {
    return WithTrailingBackslash(UserDataFolder()) + QStringLiteral("CustomFormats.xml");
}

bool EnsureCustomFormatsFile(const QString& path) {
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink()) {
        return true;
    }
    // Written under a temporary name first and then moved into place without replacing, so a
    // file that appeared meanwhile is kept and a failed write leaves nothing behind.
    const QString folder = ForceFolder(target.absolutePath());
    const QString temporary = UniqueTempFileName(QStringLiteral(".tmp"), folder);
    try {
        EmptyCustomFormatsDocument().SaveToFile(temporary);
    } catch (const TError& error) {
        LogFmt(QStringLiteral("Cannot create %s: %s"), {path, error.Message()});
        DeleteFileIfExists(temporary);
        return false;
    }
    if (!MoveFileTo(temporary, path)) {
        DeleteFileIfExists(temporary);
    }
    return QFileInfo::exists(path);
}
