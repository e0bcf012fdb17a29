/*
 * Tests how option values travel from a profile to the worker, into the summary text, and to the
 * registry and back. Load() parses the catalogue into new settings with the default profile
 * selected; tests then change options through the rows of BuildOptionRows(). The outcome is mostly
 * read by taking a conversion setup and letting OptionsString() turn its pairs into the encoder's
 * option text. Two settings objects in one test share nothing but the registry file.
 */
#include "joblist/OptionValues.h"
#include "catalogue/VideoSettings.h"
#include "engine/VideoConverter.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two categories, an option without a category, and a format with two profiles. Within a
// category the options come in the profile's order, so Normal gives size before vcodec.
const char* const kCatalogue = R"xml(<Data>
<Categories>
  <category Name="Video" DisplayName="Video"/>
  <category Name="Audio" DisplayName="Audio"/>
</Categories>
<Params>
  <param name="vcodec" DisplayName="Video codec" Category="Video"><Items>
    <item name="mpeg4" DisplayName="MPEG-4 (Default)" value="-vcodec mpeg4"/>
    <item name="copy" DisplayName="Copy" value="-c:v copy"/></Items></param>
  <param name="size" DisplayName="Frame size" Category="Video"><Items>
    <item name="orig" DisplayName="Original size (Original)" value=""/>
    <item name="small" DisplayName="320x240" value="-s 320x240"/></Items></param>
  <param name="ab" DisplayName="Audio bitrate" Category="Audio"><Items>
    <item name="128" DisplayName="128k" value="-ab 128k"/>
    <item name="192" DisplayName="192k" value="-ab 192k"/></Items></param>
  <param name="loose" DisplayName="Loose" Category="Nowhere"><Items>
    <item name="x" DisplayName="X" value="-x"/></Items></param>
</Params>
<OutputFormats>
  <outputformat name="mp4c" Extension="mp4"><Params>
    <param name="vcodec"/><param name="size"/><param name="ab"/><param name="loose"/>
  </Params></outputformat>
</OutputFormats>
<Formats>
  <format name="MP4" Category="format" IncludedByDefault="true"><Profiles>
    <profile name="Normal" BaseFormat="mp4c"><Values>
      <value name="ab" value="128"/><value name="loose" value="x"/>
      <value name="size" value="orig"/><value name="vcodec" value="mpeg4"/>
    </Values></profile>
    <profile name="High" BaseFormat="mp4c"><Values>
      <value name="vcodec" value="copy"/><value name="ab" value="192"/>
    </Values></profile>
  </Profiles></format>
</Formats>
</Data>)xml";

class OptionValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(XMLLanguage().LoadLanguage("English")); }

    // The registry file lies in the test's own folder and outlives single settings objects, so
    // values saved from one can be restored into the next.
    void SetUp() override { Registry().SetFilePath(dir_.filePath("registry.reg")); }

    std::unique_ptr<TVideoSettings> Load() {
        auto settings = std::make_unique<TVideoSettings>();
        settings->CustomFormatsPath = dir_.filePath("CustomFormats.xml");
        QByteArray bytes(kCatalogue);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        settings->LoadFromStream(buffer, "catalogue");
        TVideoFormat* format = settings->Formats.FindByName("MP4");
        // TakeConversionSetup() works on the selected profile of the current format, so both are
        // set here; tests switch profiles by assigning SelectedProfile.
        format->SelectedProfile = format->DefaultProfile;
        settings->CurrentFormat = format;
        return settings;
    }

    static QString OptionsString(const TConversionSetup& setup) {
        // A new converter for each call, so parameters of an earlier setup cannot add up.
        TVideoConverter converter;
        for (const TStringWithValue& pair : setup.Options) {
            converter.AddParam(pair);
        }
        return converter.OptionsText();
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(OptionValuesTest, WorkerGetsThePairsInTreeOrder) {
    auto settings = Load();
    const auto setup = TakeConversionSetup(*settings, "/out");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->OutputFolder, "/out");
    // The catalogue says "mp4"; the setup carries the extension with its point.
    EXPECT_EQ(setup->Extension, ".mp4");
    // Normal has four options, listed as ab, loose, size, vcodec. Grouping by category puts size
    // and vcodec (Video) before ab (Audio), and loose drops out because its category "Nowhere" is
    // not declared.
    ASSERT_EQ(setup->Options.size(), 3u);
    EXPECT_EQ(setup->Options[0].Name, "Original size (Original)");
    EXPECT_EQ(setup->Options[1].Name, "MPEG-4 (Default)");
    EXPECT_EQ(setup->Options[2].Name, "128k");
    // The empty value leaves no gap; the option without a category gives nothing.
    EXPECT_EQ(OptionsString(*setup), "-vcodec mpeg4 -ab 128k");

    // With no profile selected there is nothing to convert with, and the result is empty.
    settings->CurrentFormat->SelectedProfile = nullptr;
    EXPECT_FALSE(TakeConversionSetup(*settings, "/out"));
}

TEST_F(OptionValuesTest, SummaryDropsTheDefaultAndOriginalMarks) {
    auto settings = Load();
    auto rows = BuildOptionRows(*settings, *settings->CurrentFormat->SelectedProfile);
    ASSERT_EQ(rows.size(), 3u);
    LoadConvOptionsValues(rows);
    // Each mark goes together with the space before it: "Original size (Original)" becomes
    // "Original size". The row for 128k has no mark and stays as it is.
    EXPECT_EQ(UpdateAdvancedSettingsText(rows, XMLLanguage()), "Original size; MPEG-4; 128k");
    // No rows give an empty text, without a stray separator.
    EXPECT_EQ(UpdateAdvancedSettingsText({}, XMLLanguage()), "");
}

TEST_F(OptionValuesTest, ValuesBelongToTheirProfileAndResetTouchesOnlyTheOneOnView) {
    auto settings = Load();
    TVideoFormat* format = settings->CurrentFormat;
    TVideoProfile* normal = format->FindProfile("Normal");
    TVideoProfile* high = format->FindProfile("High");
    auto normalRows = BuildOptionRows(*settings, *normal);
    // The rows of Normal are size, vcodec, ab, so index 2 is the bitrate.
    normalRows[2].Option->SetValueByName("192");
    auto highRows = BuildOptionRows(*settings, *high);
    // High has only vcodec and ab, so here the bitrate is at index 1.
    highRows[1].Option->SetValueByName("128");

    format->SelectedProfile = high;
    // Both profiles use the same parameter ab but hold their own value: High now has 128 and
    // Normal 192.
    EXPECT_EQ(OptionsString(*TakeConversionSetup(*settings, "/o")), "-c:v copy -ab 128k");
    format->SelectedProfile = normal;
    EXPECT_EQ(OptionsString(*TakeConversionSetup(*settings, "/o")), "-vcodec mpeg4 -ab 192k");

    ResetToDefaultConvOptionsValues(normalRows, format->Name);
    EXPECT_EQ(OptionsString(*TakeConversionSetup(*settings, "/o")), "-vcodec mpeg4 -ab 128k");
    format->SelectedProfile = high;
    // High was edited from its prescribed 192 to 128. That it still gives 128 shows that the reset
    // of Normal's rows left it alone.
    EXPECT_EQ(OptionsString(*TakeConversionSetup(*settings, "/o")), "-c:v copy -ab 128k");
}

TEST_F(OptionValuesTest, ValuesSurviveASaveAndARestore) {
    {
        // The inner block destroys these settings before the second load, so whatever comes back
        // can only come from the registry.
        auto settings = Load();
        TVideoFormat* format = settings->CurrentFormat;
        format->SelectedProfile = format->FindProfile("High");
        format->Selected = false;
        // Row 0 of High is vcodec, and "MPEG4" finds the item "mpeg4", so the lookup ignores case.
        // The row list is a temporary, but its Option points into the profile, so the change
        // lasts.
        BuildOptionRows(*settings, *format->FindProfile("High"))[0].Option->SetValueByName("MPEG4");
        BuildOptionRows(*settings, *format->FindProfile("Normal"))[0].Option->SetValueByName(
            "small");
        // One call saves the values of both profiles, not just those of the selected one; the last
        // check relies on that for Normal.
        SaveConvOptionsValues(*settings);
    }
    auto settings = Load();
    RestoreConvOptionsValues(*settings);
    TVideoFormat* format = settings->Formats.FindByName("MP4");
    EXPECT_FALSE(format->Selected);
    ASSERT_EQ(format->SelectedProfile, format->FindProfile("High"));
    settings->CurrentFormat = format;
    // High started as copy and 192. The codec was changed and the bitrate was not, so one restored
    // and one prescribed value stand side by side.
    EXPECT_EQ(OptionsString(*TakeConversionSetup(*settings, "/o")), "-vcodec mpeg4 -ab 192k");
    format->SelectedProfile = format->FindProfile("Normal");
    EXPECT_EQ(OptionsString(*TakeConversionSetup(*settings, "/o")),
              "-s 320x240 -vcodec mpeg4 -ab 128k");
}

TEST_F(OptionValuesTest, StoredNamesThatNoLongerExist) {
    // Both entries are written before the restore and name things the catalogue lacks: a profile
    // "Gone" and a bitrate item "96".
    WriteFormatSelectedProfile("", "MP4", "Gone");
    WriteOptionValue("", "MP4", "Normal", "Audio", "ab", "96");
    auto settings = Load();
    RestoreConvOptionsValues(*settings);
    TVideoFormat* format = settings->Formats.FindByName("MP4");
    // An unknown profile name leaves the format with its default profile.
    EXPECT_EQ(format->SelectedProfile, format->DefaultProfile);
    settings->CurrentFormat = format;
    // The option is left without a value, so it gives nothing.
    EXPECT_EQ(OptionsString(*TakeConversionSetup(*settings, "/o")), "-vcodec mpeg4");
}
