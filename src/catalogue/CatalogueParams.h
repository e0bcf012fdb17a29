#pragma once

#include "catalogue/OwningList.h"

#include <QString>
#include <cstdint>
#include <memory>

// Options of the catalogue: the categories they are shown under, the options themselves and
// their selectable values.

// A group of options shown together in the advanced options tree.
class TCategory {
public:
    QString Name;
    QString DisplayName;
};

class TCategories : public TOwningList<TCategory> {
public:
    TCategory* FindByName(const QString& name) const;
};

// How an option is edited.
enum class TParamType : std::uint8_t {
    ptDropdown = 0,
    ptCheckbox = 1, // the item "yes" is the checked state, "no" the unchecked one
    ptEdit = 2,
};

// "dropdown", "checkbox" or "edit", ignoring the case of A to Z; anything else is a drop-down.
TParamType ParamTypeFromText(const QString& text);

// One selectable value of an option: Value is the fragment of encoder options it contributes.
class TParamItem {
public:
    QString Name;
    QString DisplayName;
    QString Value;

    std::unique_ptr<TParamItem> Clone() const;
};

// One encoder option: its possible values in document order.
class TParam : public TOwningList<TParamItem> {
public:
    QString Name;
    QString DisplayName;
    TParamType ParamType = TParamType::ptDropdown;
    TCategory* Category = nullptr; // not owned; may be null

    TParamItem* FindItem(const QString& name) const;

    // A copy with the same name, texts, type and category and clones of all items.
    std::unique_ptr<TParam> Clone() const;
};

class TParams : public TOwningList<TParam> {
public:
    TParam* FindByName(const QString& name) const;
};

// The value one profile gives to one option. Value and DefaultValue point at items of Param; null
// means the name last looked up matched no item.
class TParamWithValue {
public:
    TParamItem* DefaultValue = nullptr;
    TParamItem* Value = nullptr;
    TParam* Param = nullptr;

    // Value becomes the option's item of that name, or null when there is none.
    void SetValueByName(const QString& name);
};
