/*
 * Moves option values between the catalogue's profiles, the stored settings, the options tree and
 * a new conversion. BuildOptionRows makes rows that point at a profile's options, and the load,
 * reset and summary functions work on those rows. SaveConvOptionsValues and
 * RestoreConvOptionsValues address a value by the same brand, format, profile, category and
 * parameter names, so the two have to change together. TakeConversionSetup needs no rows and reads
 * the current format's selected profile directly.
 */
#include "OptionValues.h"

#include "catalogue/ProfileOptions.h"
#include "catalogue/VideoSettings.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "support/XmlLanguage.h"

std::vector<TOptionRow> BuildOptionRows(const TVideoSettings& settings, TVideoProfile& profile) {
    std::vector<TOptionRow> rows;
    // Categories form the outer loop so that the rows come out grouped, which
    // TOptionTreeModel::Load relies on.
    for (const TCategory& category : settings.Categories) {
        for (TParamWithValue& option : profile) {
            // Categories are matched by address, so the profile has to belong to these settings;
            // an option of a category not listed here gets no row.
            if (option.Param == nullptr || option.Param->Category != &category) {
                continue;
            }
            // The default's text is only a start: LoadConvOptionsValues replaces it where the
            // option has a value.
            const QString shown =
                option.DefaultValue != nullptr ? option.DefaultValue->DisplayName : QString();
            rows.push_back({&category, &option, shown});
        }
    }
    return rows;
}

void LoadConvOptionsValues(std::vector<TOptionRow>& rows) {
    Log(QStringLiteral("LoadConvOptionsValues()"));
    for (TOptionRow& row : rows) {
        if (row.Option->Param != nullptr && row.Option->Value != nullptr) {
            row.ShownValue = row.Option->Value->DisplayName;
        }
    }
}

void ResetToDefaultConvOptionsValues(std::vector<TOptionRow>& rows, const QString& formatName) {
    Log(QStringLiteral("ResetToDefaultConvOptionsValues() format = ") + formatName);
    for (TOptionRow& row : rows) {
        // A null DefaultValue leaves the option without a value. The format name is used for the
        // log only.
        row.Option->Value = row.Option->DefaultValue;
    }
}

QString UpdateAdvancedSettingsText(const std::vector<TOptionRow>& rows,
                                   const TXMLLanguage& language) {
    QString text;
    for (const TOptionRow& row : rows) {
        text += row.ShownValue + QStringLiteral("; ");
    }
    // Drops the separator after the last row; with no rows the text is empty and stays so.
    text.chop(2);
    // If the language's text for cSDefault is "Default", then "A; B (Default)" becomes "A; B".
    // Every occurrence is removed, not just the first.
    text.remove(QStringLiteral(" (") + language.Text(QStringLiteral("cSDefault")) + ')');
    text.remove(QStringLiteral(" (") + language.Text(QStringLiteral("cSOriginal")) + ')');
    return text;
}

void SaveConvOptionsValues(const TVideoSettings& settings) {
    // Lives until the function returns, so it spans all the writes below.
    const TRegistryBatch batch;
    for (const TVideoFormat& format : settings.Formats) {
        if (format.SelectedProfile != nullptr) {
            WriteFormatSelectedProfile(format.Brand, format.Name, format.SelectedProfile->Name);
        }
        WriteFormatSelected(format.Brand, format.Name, format.Selected);
        // Goes through all profiles, not just the selected one, so values set in the others are
        // stored too.
        for (const TVideoProfile& profile : format) {
            for (const TParamWithValue& option : profile) {
                // Category, parameter and item are stored by name, so an option that lacks one of
                // them is passed over.
                if (option.Value == nullptr || option.Param == nullptr ||
                    option.Param->Category == nullptr) {
                    continue;
                }
                WriteOptionValue(format.Brand, format.Name, profile.Name,
                                 option.Param->Category->Name, option.Param->Name,
                                 option.Value->Name);
            }
        }
    }
}

void RestoreConvOptionsValues(TVideoSettings& settings) {
    const TRegistryBatch batch;
    for (TVideoFormat& format : settings.Formats) {
        format.Selected = ReadFormatSelected(format.Brand, format.Name, format.IncludedByDefault);
        if (format.DefaultProfile != nullptr) {
            const QString name =
                ReadFormatSelectedProfile(format.Brand, format.Name, format.DefaultProfile->Name);
            TVideoProfile* profile = format.FindProfile(name);
            // A stored name that matches no profile falls back to the default, so SelectedProfile
            // is not null after this step.
            format.SelectedProfile = profile != nullptr ? profile : format.DefaultProfile;
        }
        for (TVideoProfile& profile : format) {
            for (TParamWithValue& option : profile) {
                if (option.Param == nullptr || option.Param->Category == nullptr) {
                    continue;
                }
                const std::optional<QString> item =
                    ReadOptionValue(format.Brand, format.Name, profile.Name,
                                    option.Param->Category->Name, option.Param->Name);
                // With nothing stored, the option keeps the value it already has.
                if (item) {
                    option.SetValueByName(*item);
                }
            }
        }
    }
}

std::optional<TConversionSetup> TakeConversionSetup(const TVideoSettings& settings,
                                                    const QString& outputFolder) {
    const TVideoFormat* format = settings.CurrentFormat;
    // Both are needed: the options come from the selected profile of the current format, and
    // without them the caller gets nothing.
    if (format == nullptr || format->SelectedProfile == nullptr) {
        return std::nullopt;
    }
    const TProfileOptions options =
        ComposeProfileOptions(settings.Categories, *format->SelectedProfile);
    for (const TStringWithValue& pair : options.Pairs) {
        Log(QStringLiteral("  adding param. ") + pair.Name);
    }
    // Options without a value are logged once each and do not stop the setup.
    for (qsizetype i = 0; i < options.WithoutValue.size(); ++i) {
        Log(QStringLiteral("no current value. why?"));
    }
    return TConversionSetup{outputFolder, options.Extension, options.Pairs, {}};
}
