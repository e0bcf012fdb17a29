#pragma once

#include <QString>

// The three key paths under which all settings live, relative to the per-user root.
struct TRegistryKeys {
    QString RegBaseKey;           // "Software\<Company>\<Product>"
    QString RegFilesGridKey;      // RegBaseKey + "\FilesGridSettings"
    QString RegConvertOptionsKey; // RegBaseKey + "\ConvertOptionsSettings\2.0"
};

// Composes the key paths from the product information. An empty Company adds no level and an
// empty Product is replaced by "Quorell", so the base key always names a folder of its own
// ("Software\Quorell" when both are empty).
TRegistryKeys ComposeRegistryKeys(const QString& company, const QString& product);

// The process-wide key paths, composed once at start from the product information. Until then
// they are those of an empty Company and Product.
const TRegistryKeys& RegistryKeys();
void SetRegistryKeys(const TRegistryKeys& keys);

// The key of a format's values: RegConvertOptionsKey, the brand and the format's name joined with
// backslashes. A format without a brand lies directly under RegConvertOptionsKey.
QString FormatRegKey(const QString& brand, const QString& formatName);

// The key of a profile's values: the format key + "\" + the profile's name.
QString ProfileRegKey(const QString& brand, const QString& formatName, const QString& profileName);

// The key of an option category's values: the profile key + "\" + the category's name.
QString CategoryRegKey(const QString& brand, const QString& formatName, const QString& profileName,
                       const QString& categoryName);
