/*
 * Composes the key paths of the settings and holds one process-wide set of them. Format, profile
 * and category paths are built from that set on each call, each extending the one before, so a
 * path built before SetRegistryKeys keeps the old base.
 */
#include "RegistryKeys.h"

#include "support/StringUtils.h"

namespace {

TRegistryKeys& Keys() {
    // Built at the first call, so code that runs before SetRegistryKeys already gets complete
    // paths.
    static TRegistryKeys keys = ComposeRegistryKeys(QString(), QString());
    return keys;
}

} // namespace

TRegistryKeys ComposeRegistryKeys(const QString& company, const QString& product) {
    TRegistryKeys keys;
    keys.RegBaseKey = QStringLiteral("Software\\");
    // Company "A" and product "B" give "Software\A\B"; without the company it is "Software\B".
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
    Keys() = keys;
}

QString FormatRegKey(const QString& brand, const QString& formatName) {
    const QString& base = RegistryKeys().RegConvertOptionsKey;
    // The shorter pattern keeps an empty brand from leaving two backslashes in a row.
    if (brand.isEmpty()) {
        return FormatText(QStringLiteral("%s\\%s"), {base, formatName});
    }
    return FormatText(QStringLiteral("%s\\%s\\%s"), {base, brand, formatName});
}

QString ProfileRegKey(const QString& brand, const QString& formatName, const QString& profileName) {
    return FormatRegKey(brand, formatName) + u'\\' + profileName;
}

QString CategoryRegKey(const QString& brand, const QString& formatName, const QString& profileName,
                       const QString& categoryName) {
    return ProfileRegKey(brand, formatName, profileName) + u'\\' + categoryName;
}
