#pragma once

#include "support/StringWithValue.h"

#include <QString>
#include <QStringList>
#include <vector>

class TCategories;
class TVideoProfile;

// What a conversion receives from a profile: the option pairs in the order of the options tree
// and the extension of the files its container writes.
struct TProfileOptions {
    // (DisplayName, Value) of the item in force of each option that has one: categories in the
    // catalogue's order, within a category the options in the profile's order. Options without
    // a category are not shown and give nothing.
    std::vector<TStringWithValue> Pairs;
    // The base container's extension with its leading point; empty when it has none.
    QString Extension;
    // Names of the shown options that have no item in force and so give nothing.
    QStringList WithoutValue;
};

TProfileOptions ComposeProfileOptions(const TCategories& categories, const TVideoProfile& profile);
