/*
 * Flattens a profile's options into value pairs grouped by category, and works out the output
 * extension.
 */
#include "catalogue/ProfileOptions.h"

#include "catalogue/CatalogueFormats.h"
#include "catalogue/CatalogueParams.h"

TProfileOptions ComposeProfileOptions(const TCategories& categories, const TVideoProfile& profile) {
    TProfileOptions result;
    for (const TCategory& category : categories) {
        for (const TParamWithValue& option : profile) {
            // Categories are matched by address, so the profile's options must point into this
            // same list; an equal category from another catalogue would match nothing.
            if (option.Param == nullptr || option.Param->Category != &category) {
                continue;
            }
            if (option.Value == nullptr) {
                result.WithoutValue.append(option.Param->Name);
                continue;
            }
            result.Pairs.push_back({option.Value->DisplayName, option.Value->Value});
        }
    }
    if (profile.BaseFormat != nullptr && !profile.BaseFormat->Extension.isEmpty()) {
        const QString& extension = profile.BaseFormat->Extension;
        // Both "mp4" and ".mp4" come out as ".mp4".
        result.Extension =
            extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    }
    return result;
}
