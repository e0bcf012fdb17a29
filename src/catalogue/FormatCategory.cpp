/*
 * Turns a category key into its number and a number into its caption in the current language. Both
 * directions use one table in which a row's position is the category number, so its rows must stay
 * in the order of the TFormatCategory values.
 */
#include "catalogue/FormatCategory.h"

#include "support/StringUtils.h"
#include "support/XmlLanguage.h"

#include <array>

namespace {

struct TCategoryKey {
    const char* key;
    const char* textKey;
};

// Indexed by category number. "mobile" is 4 and "portable" 5, like their text keys.
constexpr std::array<TCategoryKey, 7> kCategories{{
    {"format", "cSfcVideoAudio"},
    {"apple", "cSfcApple"},
    {"console", "cSfcGameConsole"},
    {"smartphone", "cSfcSmartphone"},
    {"mobile", "cSfcMobile"},
    {"portable", "cSfcPortable"},
    {"custom", "cSfcCustom"},
}};

} // namespace

int FormatCategoryFromKey(const QString& key) {
    // The table's keys are lower-case, so lowering the argument alone makes the comparison ignore
    // case.
    const QString lowered = AsciiLower(key);
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        if (lowered == QLatin1String(kCategories[i].key)) {
            return static_cast<int>(i);
        }
    }
    return fcVideoAudio;
}

QString FormatCategoryCaption(int category) {
    if (category < 0 || category >= static_cast<int>(kCategories.size())) {
        return {};
    }
    return XMLLanguage().Text(
        QLatin1String(kCategories[static_cast<std::size_t>(category)].textKey));
}
