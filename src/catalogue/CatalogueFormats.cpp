/*
 * Name lookups and shown names for containers, formats and profiles; each lookup hands FindFirst a
 * small function that reads an item's name.
 */
#include "catalogue/CatalogueFormats.h"

#include "catalogue/FormatCategory.h"
#include "support/StringUtils.h"

TParam* TOutputFormat::FindParam(const QString& name) const {
    return FindFirst(name, [](const TParam& param) -> const QString& { return param.Name; });
}

TOutputFormat* TOutputFormats::FindByName(const QString& name) const {
    return FindFirst(name,
                     [](const TOutputFormat& format) -> const QString& { return format.Name; });
}

TVideoProfile* TVideoFormat::FindProfile(const QString& name) const {
    return FindFirst(name,
                     [](const TVideoProfile& profile) -> const QString& { return profile.Name; });
}

// The profile must not be null, since it is dereferenced before the list takes it. Format is set
// first because the pointer is empty after the move.
TVideoProfile* TVideoFormat::AddProfile(std::unique_ptr<TVideoProfile> profile) {
    profile->Format = this;
    return Add(std::move(profile));
}

// Worked out from the key at each call, so a change of Category shows in GetDisplayName at once.
int TVideoFormat::CategoryIndex() const {
    return FormatCategoryFromKey(Category);
}

QString TVideoFormat::GetDisplayName() const {
    return CategoryIndex() != fcVideoAudio ? BrandedName() : Name;
}

QString TVideoFormat::BrandedName() const {
    return PrefixedName(Brand, Name);
}

TVideoFormat* TVideoFormats::FindByName(const QString& name) const {
    return FindFirst(name,
                     [](const TVideoFormat& format) -> const QString& { return format.Name; });
}
