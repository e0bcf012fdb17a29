#pragma once

#include "joblist/Scheduler.h"

#include <QString>
#include <optional>
#include <vector>

class TCategory;
class TParamItem;
class TParamWithValue;
class TVideoProfile;
class TVideoSettings;
class TXMLLanguage;

// One row of the advanced options tree: an option of the profile on view, under its category.
struct TOptionRow {
    const TCategory* Category = nullptr;
    TParamWithValue* Option = nullptr;
    QString ShownValue; // the second column: the display name of the item shown
};

// The option rows of a profile in tree order: categories in the catalogue's order, within a
// category the options in the profile's order. Options without a category are left out. Each row
// starts showing its prescribed item, as when the tree is built.
std::vector<TOptionRow> BuildOptionRows(const TVideoSettings& settings, TVideoProfile& profile);

// Shows the item in force in every row whose option has one.
void LoadConvOptionsValues(std::vector<TOptionRow>& rows);

// Puts every option of the profile on view back to its prescribed item.
void ResetToDefaultConvOptionsValues(std::vector<TOptionRow>& rows, const QString& formatName);

// The one-line summary of the rows: their shown values joined with "; ", without the
// " (Default)" and " (Original)" marks of the language.
QString UpdateAdvancedSettingsText(const std::vector<TOptionRow>& rows,
                                   const TXMLLanguage& language);

// Saves the selected profile, the shown flag and every option value of every format, in one batch.
void SaveConvOptionsValues(const TVideoSettings& settings);
// Restores them after the catalogue is loaded; names that no longer exist are passed over.
void RestoreConvOptionsValues(TVideoSettings& settings);

// What a worker gets from the output format panel: the output folder, the extension of the
// selected profile's container of the current format, and its option pairs in tree order.
// Nothing when there is no current format with a selected profile.
std::optional<TConversionSetup> TakeConversionSetup(const TVideoSettings& settings,
                                                    const QString& outputFolder);
