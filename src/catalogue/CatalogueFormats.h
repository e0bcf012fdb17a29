#pragma once

#include "catalogue/CatalogueParams.h"
#include "catalogue/ImgData.h"
#include "catalogue/OwningList.h"

#include <QImage>
#include <QString>
#include <memory>

class TVideoFormat;

// An output container: the extension of the files it writes and its own copies of the options
// it accepts, each possibly with only a subset of the master items.
class TOutputFormat : public TOwningList<TParam> {
public:
    QString Name;
    QString DisplayName;
    QString Extension; // as the document writes it: ".mp4", or in older documents "mp4"

    TParam* FindParam(const QString& name) const;
};

class TOutputFormats : public TOwningList<TOutputFormat> {
public:
    TOutputFormat* FindByName(const QString& name) const;
};

// A named preset of a format: the values it gives to options of its base container, in document
// order.
class TVideoProfile : public TOwningList<TParamWithValue> {
public:
    QString Name;
    TOutputFormat* BaseFormat = nullptr; // not owned; never null once loaded
    TVideoFormat* Format = nullptr;      // the format holding this profile
    bool IsCustom = false;
};

// One entry of the output format list, with its profiles.
class TVideoFormat : public TOwningList<TVideoProfile> {
public:
    QString Name;
    QString Category; // category key, see FormatCategoryFromKey
    QString Brand;
    QString Description;    // the user's words about a custom format; empty for most formats
    TFormatPicture Picture; // null when the format has none
    TVideoProfile* DefaultProfile = nullptr;
    TVideoProfile* SelectedProfile = nullptr;
    bool Selected = false;
    bool IncludedByDefault = false;

    TVideoProfile* FindProfile(const QString& name) const;

    // Sets the profile's Format to this format and appends it.
    TVideoProfile* AddProfile(std::unique_ptr<TVideoProfile> profile);

    int CategoryIndex() const;

    // "Brand Name" for device categories; the name alone for plain video and audio formats.
    QString GetDisplayName() const;
    // "Brand Name", or the name alone when the format has no brand or its name already begins
    // with the brand ("Apple TV 4K" of the brand "Apple").
    QString BrandedName() const;
};

class TVideoFormats : public TOwningList<TVideoFormat> {
public:
    TVideoFormat* FindByName(const QString& name) const;
};
