/*
 * Turns the names typed on a command line into choices inside the loaded catalogue, and prints
 * that catalogue as text. The choosing functions walk the candidates, store a pointer to the first
 * match and return an empty text; names passed over are gathered on the way, so a failed search
 * already holds the list for its error. A format is chosen first, then a profile within it, then
 * option items for that profile.
 */
#include "CatalogueChoice.h"

#include "catalogue/FormatCategory.h"
#include "catalogue/VideoSettings.h"
#include "joblist/OptionValues.h"

namespace {

bool Matches(const QString& name, const QString& candidate) {
    return name.compare(candidate, Qt::CaseInsensitive) == 0;
}

// Shown names, with their catalogue name when it differs.
QString Choices(const QStringList& names) {
    return names.join(QStringLiteral(", "));
}

// The name "h264" shown as "H.264" gives "H.264 (h264)"; an empty or identical shown name gives
// just the name.
QString Shown(const QString& name, const QString& shown) {
    return shown == name || shown.isEmpty() ? name : shown + QStringLiteral(" (") + name + ')';
}

} // namespace

QString ChooseFormat(TVideoSettings& settings, const QString& name) {
    QStringList valid;
    for (TVideoFormat& format : settings.Formats) {
        if (Matches(name, format.GetDisplayName().trimmed()) || Matches(name, format.Name)) {
            // Points at the catalogue's own entry, not a copy, so later changes made through
            // CurrentFormat reach the settings.
            settings.CurrentFormat = &format;
            return {};
        }
        valid << Shown(format.Name, format.GetDisplayName().trimmed());
    }
    return QStringLiteral("no format named \"%1\"; the formats are: %2").arg(name, Choices(valid));
}

QString ChooseProfile(TVideoFormat& format, const QString& name) {
    QStringList valid;
    for (TVideoProfile& profile : format) {
        if (Matches(name, profile.Name)) {
            format.SelectedProfile = &profile;
            return {};
        }
        valid << profile.Name;
    }
    return QStringLiteral("no profile named \"%1\" in %2; its profiles are: %3")
        .arg(name, format.GetDisplayName().trimmed(), Choices(valid));
}

QString ApplyOptionItem(const TVideoSettings& settings, TVideoProfile& profile,
                        const QString& optionEqualsItem) {
    // Only the first equals sign separates: "a=b=c" gives option "a" and item "b=c". Blanks around
    // either part are dropped.
    const QString optionName = optionEqualsItem.section('=', 0, 0).trimmed();
    const QString itemName = optionEqualsItem.section('=', 1).trimmed();
    QStringList options;
    for (const TOptionRow& row : BuildOptionRows(settings, profile)) {
        const TParam& param = *row.Option->Param;
        if (!Matches(optionName, param.Name) && !Matches(optionName, param.DisplayName)) {
            options << Shown(param.Name, param.DisplayName);
            continue;
        }
        // The first option that matches decides. If it lacks the item, the error lists that
        // option's items and no later option is tried.
        QStringList items;
        for (TParamItem& item : param) {
            if (Matches(itemName, item.Name) || Matches(itemName, item.DisplayName)) {
                // The row is const but its Option is a pointer, so the choice is written through
                // to the option itself.
                row.Option->Value = &item;
                return {};
            }
            items << Shown(item.Name, item.DisplayName);
        }
        return QStringLiteral("option \"%1\" has no item \"%2\"; its items are: %3")
            .arg(optionName, itemName, Choices(items));
    }
    return QStringLiteral("profile \"%1\" has no option \"%2\"; its options are: %3")
        .arg(profile.Name, optionName, Choices(options));
}

QString CatalogueListing(const TVideoSettings& settings) {
    QString text = QStringLiteral("Option categories:");
    for (const TCategory& category : settings.Categories) {
        text += ' ' + Shown(category.Name, category.DisplayName);
    }
    text += '\n';
    QString lastCategory;
    for (const TVideoFormat& format : settings.Formats) {
        const QString category = FormatCategoryCaption(format.CategoryIndex());
        // A heading appears when the category differs from the previous format's, so formats of
        // one category share a heading only if they stand next to each other.
        if (category != lastCategory) {
            text += '\n' + category + QStringLiteral(":\n");
            lastCategory = category;
        }
        text += QStringLiteral("  ") + format.GetDisplayName().trimmed();
        if (format.SelectedProfile != nullptr) {
            text += QStringLiteral("  [") + format.SelectedProfile->Name + ']';
        }
        text += '\n';
        for (const TVideoProfile& profile : format) {
            text += QStringLiteral("      ") + profile.Name + '\n';
        }
    }
    return text;
}
