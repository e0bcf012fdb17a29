// The shipped package of the application folder, read through the real loader.
#include "catalogue/ProfileOptions.h"
#include "catalogue/VideoSettings.h"
#include "support/XmlLanguage.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads the catalogue once for the whole suite and shares it through a static pointer, so a test
// that changed it would affect the tests after it.
class ShippedCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static TXMLLanguage english(QStringLiteral(QUORELL_APP_DIR "/Lang"));
        ASSERT_TRUE(english.LoadLanguage(QStringLiteral("English")));
        static QTemporaryDir dir;
        settings_ = std::make_unique<TVideoSettings>();
        // Only the address is kept, so the language is a function static that outlives the
        // settings. Language and path are set before LoadFromFile, as the tests expect texts
        // resolved by the load.
        settings_->Language = &english;
        // Points into a fresh directory, so no custom formats of the user add to what the tests
        // count.
        settings_->CustomFormatsPath = dir.filePath(QStringLiteral("CustomFormats.xml"));
        settings_->LoadFromFile(QStringLiteral(QUORELL_APP_DIR "/Converter_2.0.zip.enc"));
    }
    // Frees the settings before static destruction, where english, constructed later than
    // settings_, would be destroyed first and leave a dangling pointer.
    static void TearDownTestSuite() { settings_.reset(); }

    static std::unique_ptr<TVideoSettings> settings_;
};

std::unique_ptr<TVideoSettings> ShippedCatalogue::settings_;

// The encoder switches a fragment sets ("-c:v", "-vf", ...).
QSet<QString> Switches(const QString& fragment) {
    // A dash counts only at the start or after white space and before a letter. "-c:v mpeg4 -b:v
    // 800k" gives -c:v and -b:v, while a negative number such as -1 gives nothing.
    static const QRegularExpression kSwitch(QStringLiteral("(?:^|\\s)(-[A-Za-z][\\w:]*)"));
    QSet<QString> result;
    for (const QRegularExpressionMatch& match : kSwitch.globalMatch(fragment)) {
        result.insert(match.captured(1));
    }
    return result;
}

} // namespace

TEST_F(ShippedCatalogue, IsLargeAndEveryFormatHasAPictureAndProfiles) {
    const TVideoSettings& s = *settings_;
    // A lower bound, so that formats can be added without touching the test.
    EXPECT_GE(s.Formats.Count(), 60);
    int profiles = 0;
    for (const TVideoFormat& format : s.Formats) {
        SCOPED_TRACE(format.Name.toStdString());
        EXPECT_EQ(format.Picture.Image().size(), QSize(75, 75));
        // Stops here on an empty format, because At(0) below needs a first profile.
        ASSERT_FALSE(format.IsEmpty());
        EXPECT_EQ(format.DefaultProfile, format.At(0));
        EXPECT_EQ(format.SelectedProfile, format.At(0));
        profiles += format.Count();
    }
    EXPECT_GE(profiles, 250);
    EXPECT_EQ(s.Params.Count(), 0);
    QStringList categories;
    for (const TCategory& category : s.Categories) {
        categories << category.DisplayName;
    }
    EXPECT_EQ(categories, (QStringList{"Video", "Audio", "General"}));
}

// No two options of a container write the same encoder switch, so options never fight.
TEST_F(ShippedCatalogue, OptionsOfAContainerNeverShareASwitch) {
    for (const TOutputFormat& container : settings_->OutputFormats) {
        QSet<QString> used;
        for (const TParam& param : container) {
            // Items of one option may repeat a switch, since a profile holds a single item for
            // each option. They are gathered in mine, checked against the earlier options in used,
            // and merged only afterwards; merging first would make every option clash with itself.
            QSet<QString> mine;
            for (const TParamItem& item : param) {
                mine.unite(Switches(item.Value));
            }
            for (const QString& name : mine) {
                EXPECT_FALSE(used.contains(name)) << container.Name.toStdString() << ": "
                                                  << name.toStdString() << " set by two options";
            }
            used.unite(mine);
        }
    }
}

// Every profile gives each option of its container a known item and every text reference is
// resolved by the English language.
TEST_F(ShippedCatalogue, ProfilesAreComplete) {
    const TVideoSettings& s = *settings_;
    for (const TVideoFormat& format : s.Formats) {
        EXPECT_FALSE(format.Brand.contains('%')) << format.Name.toStdString();
        for (const TVideoProfile& profile : format) {
            const std::string where = (format.Name + " / " + profile.Name).toStdString();
            ASSERT_NE(profile.BaseFormat, nullptr) << where;
            EXPECT_FALSE(profile.Name.contains("%cS")) << where;
            // Together with the null check below, equal counts mean that no option is left out: a
            // container with five options needs five values.
            EXPECT_EQ(profile.Count(), profile.BaseFormat->Count()) << where;
            for (const TParamWithValue& option : profile) {
                ASSERT_NE(option.Value, nullptr)
                    << where << " " << option.Param->Name.toStdString();
                // The item must belong to this very option; one taken from another option is not
                // found and gives a negative index.
                EXPECT_EQ(option.Param->IndexOf(option.Value) >= 0, true) << where;
                EXPECT_FALSE(option.Param->DisplayName.contains("%cS")) << where;
                EXPECT_FALSE(option.Value->DisplayName.contains("%cS")) << where;
                EXPECT_NE(option.Param->Category, nullptr) << where;
            }
            const TProfileOptions options = ComposeProfileOptions(s.Categories, profile);
            EXPECT_TRUE(options.WithoutValue.isEmpty()) << where;
            EXPECT_TRUE(options.Extension.startsWith('.')) << where;
        }
    }
    // The document writes each container's extension with its leading point.
    for (const TOutputFormat& container : s.OutputFormats) {
        // The size check rules out an extension that is only a point.
        EXPECT_TRUE(container.Extension.startsWith('.') && container.Extension.size() > 1)
            << container.Name.toStdString();
    }
}
