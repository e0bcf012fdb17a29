/*
 * Builds catalogue objects by hand, without any XML, and checks the rules they keep among
 * themselves. The helpers move each new object into its parent, which owns it, and return a plain
 * pointer for the test to compare or link. Parents therefore have to live as long as those
 * pointers are used. The last test joins the parts: categories, a container's options and a
 * profile's values become the list of option pairs.
 */
#include "catalogue/CatalogueFormats.h"
#include "catalogue/CatalogueParams.h"
#include "catalogue/FormatCategory.h"
#include "catalogue/ProfileOptions.h"

#include <gtest/gtest.h>

namespace {

// The display name differs from the name by " shown", so a check can tell which of the two was
// used.
TParamItem* AddItem(TParam& param, const QString& name, const QString& value = {}) {
    auto item = std::make_unique<TParamItem>();
    item->Name = name;
    item->DisplayName = name + QStringLiteral(" shown");
    item->Value = value;
    return param.Add(std::move(item));
}

TParam* AddParam(TOutputFormat& container, const QString& name, TCategory* category) {
    auto param = std::make_unique<TParam>();
    param->Name = name;
    param->Category = category;
    return container.Add(std::move(param));
}

// Value and default start as the same item. A null item stands for an option without a value;
// param and item are borrowed from the container.
TParamWithValue* AddValue(TVideoProfile& profile, TParam* param, TParamItem* item) {
    auto value = std::make_unique<TParamWithValue>();
    value->Param = param;
    value->DefaultValue = item;
    value->Value = item;
    return profile.Add(std::move(value));
}

} // namespace

TEST(CatalogueModel, LookupsIgnoreAsciiCaseOnlyAndReturnTheFirstMatch) {
    TOutputFormats containers;
    for (const char* name : {"Mp4", "MP4", "Éclair"}) {
        auto container = std::make_unique<TOutputFormat>();
        container->Name = QString::fromUtf8(name);
        containers.Add(std::move(container));
    }
    EXPECT_EQ(containers.FindByName("mp4"), containers.At(0));
    // The accented capital is the same on both sides and only ASCII letters differ in case, so
    // this matches; a small é in the next check does not.
    EXPECT_EQ(containers.FindByName(QString::fromUtf8("ÉCLAIR")), containers.At(2));
    EXPECT_EQ(containers.FindByName(QString::fromUtf8("éclair")), nullptr);
    // The whole name has to match, not just its beginning.
    EXPECT_EQ(containers.FindByName("mp"), nullptr);

    TParam param;
    AddItem(param, "yes", "-an");
    AddItem(param, "no");
    EXPECT_EQ(param.FindItem("NO"), param.At(1));
    EXPECT_EQ(param.FindItem(""), nullptr);
}

TEST(CatalogueModel, SetValueByNameFindsTheItemOrLeavesNoValue) {
    TParam param;
    param.ParamType = TParamType::ptCheckbox;
    TParamItem* yes = AddItem(param, "yes", "-an");
    TParamItem* no = AddItem(param, "no");
    TParamWithValue value;
    value.Param = &param;
    value.DefaultValue = no;
    value.SetValueByName("Yes");
    EXPECT_EQ(value.Value, yes);
    // An unknown name clears the value: neither the earlier "yes" nor the default "no" is kept in
    // its place.
    value.SetValueByName("maybe");
    EXPECT_EQ(value.Value, nullptr);
    EXPECT_EQ(value.DefaultValue, no);
}

TEST(CatalogueModel, CloneCopiesTextsCategoryAndEveryItem) {
    TCategory category;
    TParam param;
    param.Name = "Volume";
    param.DisplayName = "Volume shown";
    param.ParamType = TParamType::ptEdit;
    param.Category = &category;
    AddItem(param, "50", "-af volume=0.5");
    AddItem(param, "100");

    const std::unique_ptr<TParam> copy = param.Clone();
    EXPECT_EQ(copy->Name, "Volume");
    EXPECT_EQ(copy->DisplayName, "Volume shown");
    EXPECT_EQ(copy->ParamType, TParamType::ptEdit);
    // The category is shared between the copies, while the items are new objects, as the differing
    // addresses below show.
    EXPECT_EQ(copy->Category, &category);
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_NE(copy->At(0), param.At(0));
    EXPECT_EQ(copy->At(0)->Value, "-af volume=0.5");
    EXPECT_EQ(copy->At(1)->DisplayName, "100 shown");
}

TEST(CatalogueModel, ParamTypeFromText) {
    // Three words are known, in any case. Everything else, even "check box" with a blank or a
    // number, gives a dropdown.
    const std::pair<const char*, TParamType> cases[] = {
        {"dropdown", TParamType::ptDropdown}, {"CheckBox", TParamType::ptCheckbox},
        {"EDIT", TParamType::ptEdit},         {"check box", TParamType::ptDropdown},
        {"", TParamType::ptDropdown},         {"2", TParamType::ptDropdown},
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(ParamTypeFromText(text), type) << text;
    }
}

TEST(CatalogueModel, CategoryNumbersAndDisplayNames) {
    // The display name of the format "MP4" of the brand "Sony"; a name that begins with its brand
    // never shows the brand twice.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"format", 0, "MP4"},          {"APPLE", 1, "Sony MP4"},  {"console", 2, "Sony MP4"},
        {"smartphone", 3, "Sony MP4"}, {"mobile", 4, "Sony MP4"}, {"PORTABLE", 5, "Sony MP4"},
        {"Custom", 6, "Sony MP4"},     {"tablet", 0, "MP4"},      {"", 0, "MP4"},
    };
    for (const auto& [key, number, display] : cases) {
        // Unknown and empty keys get 0, the number of "format", and in that category the brand is
        // left out of the display name.
        EXPECT_EQ(FormatCategoryFromKey(key), number) << key;
        TVideoFormat format;
        format.Name = "MP4";
        format.Brand = "Sony";
        format.Category = key;
        EXPECT_EQ(format.CategoryIndex(), number) << key;
        EXPECT_EQ(format.GetDisplayName(), display) << key;
        format.Name = "Sony MP4";
        EXPECT_EQ(format.GetDisplayName(), "Sony MP4") << key;
        format.Brand.clear();
        EXPECT_EQ(format.GetDisplayName(), "Sony MP4") << key;
    }
    // The numbers run from 0 to 6; those just outside give an empty caption.
    EXPECT_EQ(FormatCategoryCaption(7), "");
    EXPECT_EQ(FormatCategoryCaption(-1), "");
}

TEST(CatalogueModel, AddProfileSetsItsFormat) {
    TVideoFormat format;
    EXPECT_EQ(format.DefaultProfile, nullptr);
    TVideoProfile* profile = format.AddProfile(std::make_unique<TVideoProfile>());
    // Adding through AddProfile sets the link back to the format, so the caller need not.
    EXPECT_EQ(profile->Format, &format);
    EXPECT_EQ(format.IndexOf(profile), 0);
}

// The option pairs follow the options tree: categories in catalogue order, options in profile
// order within a category; options without a category or without a value give nothing.
TEST(ProfileOptions, PairsInTreeOrderAndExtensionWithPoint) {
    TCategories categories;
    TCategory* video = categories.Add(std::make_unique<TCategory>());
    TCategory* audio = categories.Add(std::make_unique<TCategory>());

    TOutputFormat container;
    container.Extension = "mp4";
    TParam* audioCodec = AddParam(container, "AudioCodec", audio);
    TParam* videoCodec = AddParam(container, "VideoCodec", video);
    TParam* hidden = AddParam(container, "Hidden", nullptr);
    TParam* bitrate = AddParam(container, "VideoBitrate", video);
    TParam* volume = AddParam(container, "Volume", audio);

    TVideoProfile profile;
    profile.BaseFormat = &container;
    // The values are added in another order than the container's options: here the bitrate comes
    // before the video codec.
    AddValue(profile, audioCodec, AddItem(*audioCodec, "aac", "-c:a aac"));
    AddValue(profile, hidden, AddItem(*hidden, "h", "-hidden"));
    AddValue(profile, bitrate, AddItem(*bitrate, "auto", ""));
    AddValue(profile, volume, nullptr);
    AddValue(profile, videoCodec, AddItem(*videoCodec, "x264", "-c:v libx264"));

    const TProfileOptions options = ComposeProfileOptions(categories, profile);
    // Five values give three pairs. Video is the first category, so the bitrate and then x264
    // lead, in the profile's order, and aac follows; Hidden has no category and Volume no value.
    ASSERT_EQ(options.Pairs.size(), 3U);
    EXPECT_EQ(options.Pairs[0].Name, "auto shown");
    // An item with an empty value still makes a pair; only a null item is left out.
    EXPECT_EQ(options.Pairs[0].Value, "");
    EXPECT_EQ(options.Pairs[1].Value, "-c:v libx264");
    EXPECT_EQ(options.Pairs[2].Name, "aac shown");
    EXPECT_EQ(options.Pairs[2].Value, "-c:a aac");
    // Options left out for want of a value are reported by name; Hidden is not among them.
    EXPECT_EQ(options.WithoutValue, QStringList{"Volume"});
    EXPECT_EQ(options.Extension, ".mp4");

    // The documents write the point; one without it is read as well.
    container.Extension = ".mkv";
    EXPECT_EQ(ComposeProfileOptions(categories, profile).Extension, ".mkv");
    // An empty extension stays empty and gets no point.
    container.Extension = "";
    EXPECT_EQ(ComposeProfileOptions(categories, profile).Extension, "");
}
