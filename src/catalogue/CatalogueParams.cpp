/*
 * Lookup and copying of options and their values. TParam::Clone is what lets a container hold its
 * own options: it copies the texts and clones the items, but shares the category.
 */
#include "catalogue/CatalogueParams.h"

#include "support/StringUtils.h"

TCategory* TCategories::FindByName(const QString& name) const {
    return FindFirst(name,
                     [](const TCategory& category) -> const QString& { return category.Name; });
}

TParamType ParamTypeFromText(const QString& text) {
    const QString lowered = AsciiLower(text);
    if (lowered == QLatin1String("checkbox")) {
        return TParamType::ptCheckbox;
    }
    if (lowered == QLatin1String("edit")) {
        return TParamType::ptEdit;
    }
    return TParamType::ptDropdown;
}

std::unique_ptr<TParamItem> TParamItem::Clone() const {
    return std::make_unique<TParamItem>(*this);
}

TParamItem* TParam::FindItem(const QString& name) const {
    return FindFirst(name, [](const TParamItem& item) -> const QString& { return item.Name; });
}

std::unique_ptr<TParam> TParam::Clone() const {
    auto copy = std::make_unique<TParam>();
    copy->Name = Name;
    copy->DisplayName = DisplayName;
    copy->ParamType = ParamType;
    copy->Category = Category;
    // Items are cloned in list order, so the copy owns its own and changing one option leaves the
    // other as it was.
    for (const TParamItem& item : *this) {
        copy->Add(item.Clone());
    }
    return copy;
}

TParam* TParams::FindByName(const QString& name) const {
    return FindFirst(name, [](const TParam& param) -> const QString& { return param.Name; });
}

void TParamWithValue::SetValueByName(const QString& name) {
    // DefaultValue is not touched. Without a Param there are no items to search, so Value becomes
    // null.
    Value = Param != nullptr ? Param->FindItem(name) : nullptr;
}
