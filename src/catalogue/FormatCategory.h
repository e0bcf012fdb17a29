#pragma once

#include <QString>

// The device category of an output format. The number is derived from the format's category key
// on demand; it is never stored.
enum TFormatCategory : int {
    fcVideoAudio = 0,
    fcApple = 1,
    fcGameConsole = 2,
    fcSmartphone = 3,
    fcMobile = 4,
    fcPortable = 5,
    fcCustom = 6,
};

// The category number of a key ("format", "apple", "console", "smartphone", "mobile",
// "portable", "custom"; the case of A to Z ignored). Unknown keys, the empty one included, give 0.
int FormatCategoryFromKey(const QString& key);

// The current language's text for a category number; empty outside 0 to 6.
QString FormatCategoryCaption(int category);
