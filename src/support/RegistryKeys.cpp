/*
 * Builds the key paths from company and product names and keeps one process-wide set of them.
 * Until SetRegistryKeys replaces it, the set is the one for two empty names, with the base key
 * "Software\Quorell".
 */
#include "RegistryKeys.h"

namespace {

TRegistryKeys& Keys() {
    static TRegistryKeys keys = ComposeRegistryKeys(QString(), QString());
    return keys;
}

} // namespace

TRegistryKeys ComposeRegistryKeys(const QString& company, const QString& product) {
    TRegistryKeys keys;
    keys.RegBaseKey = QStringLiteral("Software\\");
    if (!company.isEmpty()) {
        keys.RegBaseKey += company + '\\';
    }
    keys.RegBaseKey += product.isEmpty() ? QStringLiteral("Quorell") : product;
    keys.RegFilesGridKey = keys.RegBaseKey + QStringLiteral("\\FilesGridSettings");
    keys.RegConvertOptionsKey = keys.RegBaseKey + QStringLiteral("\\ConvertOptionsSettings\\2.0");
    return keys;
}

const TRegistryKeys& RegistryKeys() {
    return Keys();
}

void SetRegistryKeys(const TRegistryKeys& keys) {
    // Assigned in place, so references from RegistryKeys() show the new keys.
    Keys() = keys;
}
