/*
 * Gives the stored settings typed reads and writes, each made of a key path, a value name and, for
 * most reads, a default. The key paths are looked up on every call, so a call made before
 * SetRegistryKeys goes to other keys than one made after it. The priority and thread count exist
 * twice, as a stored value and as a number current for the process; neither updates the other, so
 * a caller that changes one must also see to the other. Writes that belong together run inside a
 * TRegistryBatch.
 */
#include "Settings.h"

#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/SettingsKeys.h"
#include "support/FileUtils.h"

#include <QDir>
#include <QtGlobal>
#include <atomic>

namespace {

// Relaxed order is enough for these: each is a single number read on its own, and no other data is
// handed between threads through it.
std::atomic<int> currentPriority{0};
std::atomic<int> currentThreads{2};

// For example 0 becomes 1, 3 stays and 9 becomes 5.
int ClampThreads(int threads) {
    return qBound(MinConverterThreads, threads, MaxConverterThreads);
}

const QString& BaseKey() {
    return RegistryKeys().RegBaseKey;
}

QString ColumnKey(const QString& name) {
    return RegistryKeys().RegFilesGridKey + QLatin1Char('\\') + name;
}

// Checked on both reading and writing, as ColumnKey appends the name as one level: "A\B" would
// otherwise address a key B below a key A.
bool UsableColumnName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('\\'));
}

} // namespace

QStringList SettingsProblems() {
    return Registry().Problems();
}

QString SettingsSaveProblem() {
    return Registry().SaveProblem();
}

int ConverterPriority() {
    return currentPriority.load(std::memory_order_relaxed);
}

void SetConverterPriority(int priority) {
    currentPriority.store(priority, std::memory_order_relaxed);
}

int ConverterThreads() {
    return currentThreads.load(std::memory_order_relaxed);
}

void SetConverterThreads(int threads) {
    currentThreads.store(ClampThreads(threads), std::memory_order_relaxed);
}

QString ReadLanguageSetting() {
    return RegReadString(BaseKey(), SettingsKeys::Language, QStringLiteral("English"));
}

void WriteLanguageSetting(const QString& language) {
    RegWriteString(BaseKey(), SettingsKeys::Language, language);
}

int ReadConverterPrioritySetting() {
    return RegReadInteger(BaseKey(), SettingsKeys::ConverterPriority, 0);
}

void WriteConverterPrioritySetting(int priority) {
    RegWriteInteger(BaseKey(), SettingsKeys::ConverterPriority, priority);
}

int ReadConverterThreadsSetting() {
    return ClampThreads(RegReadInteger(BaseKey(), SettingsKeys::ConverterThreads, 1));
}

// Stored as given; the limits are applied on reading, so a stored 8 reads back as 5. The count in
// current use stays until SetConverterThreads is called.
void WriteConverterThreadsSetting(int threads) {
    RegWriteInteger(BaseKey(), SettingsKeys::ConverterThreads, threads);
}

bool ReadFirstTimeSetting() {
    return RegReadBool(BaseKey(), SettingsKeys::FirstTime, false);
}

void WriteFirstTimeSetting(bool firstTime) {
    RegWriteBool(BaseKey(), SettingsKeys::FirstTime, firstTime);
}

bool ReadRememberJobListSetting() {
    return RegReadBool(BaseKey(), SettingsKeys::RememberJobList, true);
}

void WriteRememberJobListSetting(bool remember) {
    RegWriteBool(BaseKey(), SettingsKeys::RememberJobList, remember);
}

bool ReadCopyStreamsSetting() {
    return RegReadBool(BaseKey(), SettingsKeys::CopyStreams, true);
}

void WriteCopyStreamsSetting(bool copy) {
    RegWriteBool(BaseKey(), SettingsKeys::CopyStreams, copy);
}

QString ReadTargetSizeSetting() {
    return RegReadString(BaseKey(), SettingsKeys::TargetSize, QString());
}

void WriteTargetSizeSetting(const QString& size) {
    RegWriteString(BaseKey(), SettingsKeys::TargetSize, size);
}

QString ReadSelectedFormatSetting() {
    return RegReadString(BaseKey(), SettingsKeys::SelectedFormat, QString());
}

void WriteSelectedFormatSetting(const QString& formatName) {
    RegWriteString(BaseKey(), SettingsKeys::SelectedFormat, formatName);
}

// With no folder stored, this read also creates the default folder on disk, through
// ResolveOutputFolder and DefaultOutputFolder.
QString ReadOutputFolderSetting() {
    return ResolveOutputFolder(RegReadString(BaseKey(), SettingsKeys::OutputFolder, QString()));
}

void WriteOutputFolderSetting(const QString& folder) {
    RegWriteString(BaseKey(), SettingsKeys::OutputFolder, folder);
}

bool ReadKeepFolderStructureSetting() {
    return RegReadBool(BaseKey(), SettingsKeys::KeepFolderStructure, false);
}

void WriteKeepFolderStructureSetting(bool keep) {
    RegWriteBool(BaseKey(), SettingsKeys::KeepFolderStructure, keep);
}

QString DefaultOutputFolder() {
    const QString folder = DocumentsFolder() + QStringLiteral("/My Converted Videos");
    EnsureFolder(folder);
    return folder;
}

QString ResolveOutputFolder(const QString& folder) {
    if (folder.trimmed().isEmpty()) {
        return DefaultOutputFolder();
    }
    // Only a lone "~" or a leading "~/" stands for the home folder: with home "/home/u", "~/Out"
    // loses its first character and gives "/home/u/Out". A name such as "~old" falls through and
    // is a plain folder below home.
    if (folder == QStringLiteral("~") || folder.startsWith(QStringLiteral("~/"))) {
        return QDir::cleanPath(QDir::homePath() + folder.mid(1));
    }
    // An absolute path is returned unchanged; "a/../b" is joined to the home folder and cleaned to
    // "b" below it.
    return QDir::isAbsolutePath(folder) ? folder : QDir::cleanPath(QDir::home().filePath(folder));
}

TFormPlacement ReadFormPlacement() {
    TFormPlacement placement;
    placement.Width = RegReadOptionalInteger(BaseKey(), SettingsKeys::FormWidth);
    placement.Height = RegReadOptionalInteger(BaseKey(), SettingsKeys::FormHeight);
    placement.Left = RegReadOptionalInteger(BaseKey(), SettingsKeys::FormLeft);
    placement.Top = RegReadOptionalInteger(BaseKey(), SettingsKeys::FormTop);
    // Only a stored 1 means maximised; another number reads as a normal window.
    placement.Maximised = RegReadInteger(BaseKey(), SettingsKeys::FormState, 0) == 1;
    return placement;
}

void WriteFormPlacement(const TFormPlacement& placement) {
    // Up to five writes become one save when the batch goes out of scope.
    const TRegistryBatch batch;
    const auto writeIfSet = [](const QString& name, const std::optional<int>& value) {
        if (value) {
            RegWriteInteger(BaseKey(), name, *value);
        }
    };
    writeIfSet(SettingsKeys::FormWidth, placement.Width);
    writeIfSet(SettingsKeys::FormHeight, placement.Height);
    writeIfSet(SettingsKeys::FormLeft, placement.Left);
    writeIfSet(SettingsKeys::FormTop, placement.Top);
    RegWriteInteger(BaseKey(), SettingsKeys::FormState, placement.Maximised ? 1 : 0);
}

bool ReadFormatSelected(const QString& brand, const QString& formatName, bool defaultValue) {
    return RegReadBool(FormatRegKey(brand, formatName), SettingsKeys::Selected, defaultValue);
}

void WriteFormatSelected(const QString& brand, const QString& formatName, bool selected) {
    RegWriteBool(FormatRegKey(brand, formatName), SettingsKeys::Selected, selected);
}

QString ReadFormatSelectedProfile(const QString& brand, const QString& formatName,
                                  const QString& defaultValue) {
    return RegReadString(FormatRegKey(brand, formatName), SettingsKeys::SelectedProfile,
                         defaultValue);
}

void WriteFormatSelectedProfile(const QString& brand, const QString& formatName,
                                const QString& profileName) {
    RegWriteString(FormatRegKey(brand, formatName), SettingsKeys::SelectedProfile, profileName);
}

// No default is taken, so the caller can tell a value that is not stored from a stored empty text.
std::optional<QString> ReadOptionValue(const QString& brand, const QString& formatName,
                                       const QString& profileName, const QString& categoryName,
                                       const QString& optionName) {
    return RegReadOptionalString(CategoryRegKey(brand, formatName, profileName, categoryName),
                                 optionName);
}

void WriteOptionValue(const QString& brand, const QString& formatName, const QString& profileName,
                      const QString& categoryName, const QString& optionName,
                      const QString& itemName) {
    RegWriteString(CategoryRegKey(brand, formatName, profileName, categoryName), optionName,
                   itemName);
}

void DeleteProfileValues(const QString& brand, const QString& formatName,
                         const QString& profileName) {
    // An empty name would give the format's key with a trailing backslash, which names no profile.
    if (profileName.isEmpty()) {
        return;
    }
    RegDeleteKey(ProfileRegKey(brand, formatName, profileName));
}

void DeleteFormatValues(const QString& brand, const QString& formatName) {
    // With an empty name the path would stop at the brand's level, or without a brand at the key
    // above all formats, instead of at one format.
    if (formatName.isEmpty()) {
        return;
    }
    RegDeleteKey(FormatRegKey(brand, formatName));
}

// Matters where a format without a brand has the name of a brand: format "X" has the key
// "...\2.0\X", and format "Y" of brand "X" lies below it at "...\2.0\X\Y". Deleting the key would
// take both.
void DeleteFormatOwnValues(const QString& brand, const QString& formatName) {
    if (formatName.isEmpty()) {
        return;
    }
    const QString key = FormatRegKey(brand, formatName);
    const TRegistryBatch batch;
    RegDeleteValue(key, SettingsKeys::Selected);
    RegDeleteValue(key, SettingsKeys::SelectedProfile);
}

QList<TColumnLayout> ReadJobColumnLayout(const QStringList& names) {
    QList<TColumnLayout> columns;
    for (const QString& name : names) {
        if (!UsableColumnName(name)) {
            continue;
        }
        const QString key = ColumnKey(name);
        const std::optional<int> position =
            RegReadOptionalInteger(key, SettingsKeys::ColumnPosition);
        const std::optional<int> width = RegReadOptionalInteger(key, SettingsKeys::ColumnWidth);
        // Asked separately because the RegReadBool call below gives true both for a stored true
        // and for an absent value.
        const bool hasVisible = RegValueExists(key, SettingsKeys::ColumnVisible);
        if (!position && !width && !hasVisible) {
            continue;
        }
        // With just a width of 120 stored, the entry is position -1, width 120, visible.
        columns.append({name, position.value_or(-1), width.value_or(-1),
                        RegReadBool(key, SettingsKeys::ColumnVisible, true)});
    }
    return columns;
}

void WriteJobColumnLayout(const QList<TColumnLayout>& columns) {
    // One batch around the whole loop, so the three values of each column do not cause a save of
    // their own.
    const TRegistryBatch batch;
    for (const TColumnLayout& column : columns) {
        if (!UsableColumnName(column.Name)) {
            continue;
        }
        const QString key = ColumnKey(column.Name);
        RegWriteInteger(key, SettingsKeys::ColumnPosition, column.Position);
        RegWriteInteger(key, SettingsKeys::ColumnWidth, column.Width);
        RegWriteBool(key, SettingsKeys::ColumnVisible, column.Visible);
    }
}
