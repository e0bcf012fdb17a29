/*
 * Feeds small XML documents to the catalogue loader and checks the lists, pointers, pictures and
 * errors it leaves behind. Most tests go through the Loader fixture: WriteUser may first place a
 * user document in a temporary folder, then Load passes the shipped bytes to LoadFromStream, which
 * also reads the user document from the path the constructor set. The order matters, because a
 * load that finds no user document creates one. The settings object lives for the whole test, so a
 * second Load in one test also checks that earlier results are replaced.
 */
#include "catalogue/CatalogueDocument.h"
#include "catalogue/CatalogueErrors.h"
#include "catalogue/ImgData.h"
#include "catalogue/VideoSettings.h"
#include "package/Encryption.h"
#include "support/Xml.h"
#include "support/XmlLanguage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// QUORELL_APP_DIR has to expand to a string literal, since "/Lang" is joined to it at compile
// time.
const QString kAppLang = QStringLiteral(QUORELL_APP_DIR "/Lang");

// The language is loaded once, on the first call, and lives until the program ends, so the pointer
// kept in a fixture's settings stays valid. The result is checked on every call, so a failed load
// shows up in each test that uses it and not just in the first.
const TXMLLanguage& English() {
    static TXMLLanguage language(kAppLang);
    static const bool loaded = language.LoadLanguage(QStringLiteral("English"));
    EXPECT_TRUE(loaded);
    return language;
}

// Encodes a plain picture in memory, which needs Qt's JPEG writer. A failure to encode is
// recorded, but the bytes are still returned and the test goes on.
QByteArray JpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return bytes;
}

// Loads a shipped document and a user document held in a temporary folder.
class Loader : public ::testing::Test {
protected:
    // The members exist before this body runs, so UserPath can already use the temporary folder.
    // The path is set here, but no file is there until WriteUser or a load makes one.
    Loader() {
        settings.Language = &English();
        settings.CustomFormatsPath = UserPath();
    }

    QString UserPath() const { return dir.filePath(QStringLiteral("CustomFormats.xml")); }

    // Replaces whatever the file held. It is closed, and so flushed, when the function returns,
    // which lets the next Load read it whole. A failed ASSERT leaves only this function, not the
    // test that called it.
    void WriteUser(const QByteArray& xml) const {
        QFile file(UserPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }

    // QBuffer wants a byte array it may change, hence the copy. The name "shipped.xml" is a label
    // and no file; the tests on errors look for it at the start of the message.
    void Load(const QByteArray& shipped) {
        QByteArray bytes = shipped;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        settings.LoadFromStream(buffer, QStringLiteral("shipped.xml"));
    }

    // Reads sections straight into the catalogue, without the user's document.
    static TXmlDocument Parse(const QByteArray& xml) { return TXmlDocument::ParseBytes(xml); }

    QTemporaryDir dir;
    TVideoSettings settings;
};

// The root element is left open, so each user appends a Formats section and the closing tag. The
// entries cover the odd cases checked below: missing and empty display names, capitalised elements
// and attributes, an unknown param type, options without items, containers without Params, and two
// containers whose names differ only in case.
const QByteArray kOptions = R"(<Catalogue>
  <Categories>
    <category Name="Video" DisplayName="%cSCategoryVideo%"/>
    <category Name="Audio" DisplayName="%cSCategoryAudio% [%cSNoSuchKey%]"/>
  </Categories>
  <Params>
    <param name="VideoCodec" DisplayName="%cSVideoEnc%" Category="Video" ParamType="dropdown">
      <Items>
        <item name="x264" DisplayName="H.264" value="-c:v libx264"/>
        <item name="mpeg4" value="-c:v mpeg4"/>
        <item name="vp9" DisplayName="" value="-c:v libvpx-vp9"/>
      </Items>
    </param>
    <PARAM NAME="DisableAudio" PARAMTYPE="CheckBox" CATEGORY="audio">
      <ITEMS><ITEM NAME="yes" VALUE="-an"/><ITEM NAME="no"/></ITEMS>
    </PARAM>
    <param name="Audio"><Items><item name="aac" value="-c:a aac"/><item name="mp3"/></Items></param>
    <param name="Orphan" ParamType="slider"><Items/></param>
    <param name="NoItems" DisplayName="never read"/>
  </Params>
  <OutputFormats>
    <outputformat name="mp4" Extension="mp4">
      <Params>
        <param name="VideoCodec"><Items><item name="vp9"/><item name="nope"/><item name="X264"/></Items></param>
        <param name="DisableAudio"/>
        <param name="Audio">
        </param>
        <param name="Orphan"><!-- no Items --></param>
        <param name="NoSuchOption"/>
        <param name="NoItems"/>
      </Params>
    </outputformat>
    <outputformat name="bare" Extension="x"/>
    <outputformat name="MP4" DisplayName="second" Extension=""><Params/></outputformat>
  </OutputFormats>
)";

} // namespace

TEST_F(Loader, OptionsAndContainersFromTheMasterList) {
    Load(kOptions + R"(<Formats/></Catalogue>)");

    // Known keys between percent signs are replaced by the language's text; an unknown one stays
    // as written, percent signs included.
    ASSERT_EQ(settings.Categories.Count(), 2);
    EXPECT_EQ(settings.Categories[0].DisplayName, "Video");
    EXPECT_EQ(settings.Categories[1].DisplayName, "Audio [%cSNoSuchKey%]");
    EXPECT_EQ(settings.Params.Count(), 0); // emptied at the end of the load

    ASSERT_EQ(settings.OutputFormats.Count(), 2); // "bare" has no Params
    // The container lists six params and four are loaded: NoSuchOption is not in the master list,
    // and NoItems has no Items element there.
    const TOutputFormat& mp4 = settings.OutputFormats[0];
    EXPECT_EQ(mp4.DisplayName, "mp4");
    // Both "mp4" and "MP4" match when case is ignored; the first one in the list wins.
    EXPECT_EQ(settings.OutputFormats.FindByName("Mp4"), &mp4);
    EXPECT_EQ(settings.OutputFormats[1].DisplayName, "second");
    // An empty Params element is enough for a container to be kept, with no options.
    EXPECT_EQ(settings.OutputFormats[1].Count(), 0);

    // Listed items only, in the listed order; unknown names skipped.
    ASSERT_EQ(mp4.Count(), 4);
    const TParam& codec = mp4[0];
    EXPECT_EQ(codec.DisplayName, "Video Encoder");
    // Category holds a pointer to the entry in the settings' own list, so addresses are compared
    // and not names.
    EXPECT_EQ(codec.Category, settings.Categories.At(0));
    ASSERT_EQ(codec.Count(), 2);
    EXPECT_EQ(codec[0].Name, "vp9");
    EXPECT_EQ(codec[0].DisplayName, ""); // present but empty stays empty
    // The container wrote "X264"; the name kept is the one from the master list.
    EXPECT_EQ(codec[1].Name, "x264");
    EXPECT_EQ(codec[1].DisplayName, "H.264");

    // Capitalised element and attribute names; an empty param copies every item.
    const TParam& disable = mp4[1];
    EXPECT_EQ(disable.Name, "DisableAudio");
    EXPECT_EQ(disable.ParamType, TParamType::ptCheckbox);
    EXPECT_EQ(disable.Category, settings.Categories.At(1));
    EXPECT_EQ(disable.Count(), 2);

    // Missing DisplayName and Category default to the option's name; white space is no content.
    const TParam& audio = mp4[2];
    EXPECT_EQ(audio.DisplayName, "Audio");
    EXPECT_EQ(audio.Category, settings.Categories.At(1));
    ASSERT_EQ(audio.Count(), 2);
    EXPECT_EQ(audio[1].DisplayName, "mp3");
    EXPECT_EQ(audio[1].Value, "");

    // A param with other content but no Items gets no items; no category of its name, none.
    const TParam& orphan = mp4[3];
    EXPECT_EQ(orphan.Name, "Orphan");
    EXPECT_EQ(orphan.Count(), 0);
    EXPECT_EQ(orphan.Category, nullptr);
    // "slider" is no known type, and the type falls back to a dropdown.
    EXPECT_EQ(orphan.ParamType, TParamType::ptDropdown);
}

TEST_F(Loader, SectionIsTheRootOrADirectChildOnly) {
    // Each document is paired with the category names it should give. A section is found as the
    // root or one level below it, in any letter case, and the first of two wins. Inside it,
    // comments, text and other elements are passed over, while a category without a name is still
    // loaded, with an empty one.
    const std::pair<const char*, QStringList> cases[] = {
        {R"(<Categories><category Name="a"/></Categories>)", {"a"}},
        {R"(<Root><categories><Category name="a"/></categories></Root>)", {"a"}},
        {R"(<Root><Wrap><Categories><category Name="a"/></Categories></Wrap></Root>)", {}},
        {R"(<Root><CATEGORIES><category Name="a"/></CATEGORIES>
                <Categories><category Name="b"/></Categories></Root>)",
         {"a"}},
        {R"(<Root><Categories><!-- c -->text<other Name="x"/><category Name="a"/>
                <category/></Categories></Root>)",
         {"a", ""}},
    };
    for (const auto& [xml, names] : cases) {
        // New settings for each document, so that the names compared come from this document
        // alone.
        TVideoSettings fresh;
        const TXmlDocument document = Parse(xml);
        TCatalogueReader(fresh, English()).LoadCategories(document.Root());
        QStringList loaded;
        for (const TCategory& category : fresh.Categories) {
            loaded << category.Name;
        }
        EXPECT_EQ(loaded, names) << xml;
    }

    TVideoSettings fresh;
    const TXmlDocument params =
        Parse(R"(<Params><param name="a"><Items><item name="i"/></Items></param></Params>)");
    // Called directly, the reader leaves Params filled; a whole load empties the list at its end,
    // so the count could not be checked there.
    TCatalogueReader(fresh, English()).LoadParams(params.Root());
    ASSERT_EQ(fresh.Params.Count(), 1);
    EXPECT_EQ(fresh.Params[0].Count(), 1);
}

TEST_F(Loader, ProfilesValuesAndTheUnknownBaseFormat) {
    Load(kOptions + R"(
  <Formats>
    <format name="Phone" Category="PORTABLE" Brand="Acme %cSNoSuchKey%" IncludedByDefault="True">
      <Profiles>
        <profile name="%cSDefault% 1" BaseFormat="MP4">
          <Values>
            <value name="videocodec" value="X264"/>
            <value name="DisableAudio" value="maybe"/>
            <value name="NoSuch" value="x"/>
          </Values>
        </profile>
        <profile name="Two" BaseFormat="mp4"/>
        <profile name="Broken" BaseFormat="nope"/>
        <profile name="After" BaseFormat="mp4"/>
      </Profiles>
    </format>
    <format name="Empty"><Profiles><profile name="Lost" BaseFormat=""/></Profiles></format>
    <format name="Later"><Profiles><profile name="Read" BaseFormat="mp4"/></Profiles></format>
  </Formats>
</Catalogue>)");

    // A format counts even when none of its profiles could be loaded, as "Empty" shows.
    ASSERT_EQ(settings.Formats.Count(), 3);
    const TVideoFormat& phone = settings.Formats[0];
    EXPECT_EQ(phone.Brand, "Acme %cSNoSuchKey%");
    // "PORTABLE" is matched without regard to case and has the number 5.
    EXPECT_EQ(phone.CategoryIndex(), 5);
    EXPECT_EQ(phone.GetDisplayName(), "Acme %cSNoSuchKey% Phone");
    EXPECT_TRUE(phone.IncludedByDefault);
    EXPECT_TRUE(phone.Selected);
    EXPECT_TRUE(phone.Picture.IsNull());

    // An unknown base format ends the reading of that format's profiles, not of the document:
    // "After" is lost although its container exists, yet the profile of "Later" is read.
    ASSERT_EQ(phone.Count(), 2); // "Broken" and everything after it are dropped
    const TVideoProfile& first = phone[0];
    EXPECT_EQ(first.Name, "Default 1");
    EXPECT_EQ(phone[1].Name, "Two");
    EXPECT_EQ(first.Format, &phone);
    EXPECT_FALSE(first.IsCustom);
    EXPECT_EQ(first.BaseFormat, settings.OutputFormats.At(0));
    // With nothing else chosen, the first profile is both the default and the selected one.
    EXPECT_EQ(phone.DefaultProfile, &first);
    EXPECT_EQ(phone.SelectedProfile, &first);

    ASSERT_EQ(first.Count(), 2); // the option the container lacks is skipped
    // The profile points at the container's own option and holds no copy, so the container has to
    // outlive the profile's use of it.
    EXPECT_EQ(first[0].Param, first.BaseFormat->At(0));
    ASSERT_NE(first[0].Value, nullptr);
    EXPECT_EQ(first[0].Value->Name, "x264");
    EXPECT_EQ(first[0].Value, first[0].DefaultValue);
    // The container lists vp9 before x264, so x264 has index 1 here although it comes first in the
    // master list.
    EXPECT_EQ(first[0].Param->IndexOf(first[0].Value), 1);
    // The entry for DisableAudio is kept with null pointers when its item is unknown, so readers
    // of Value have to test for null.
    EXPECT_EQ(first[1].Value, nullptr); // unknown item name
    EXPECT_EQ(first[1].DefaultValue, nullptr);

    const TVideoFormat& empty = settings.Formats[1];
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.DefaultProfile, nullptr);
    EXPECT_EQ(empty.SelectedProfile, nullptr);
    EXPECT_FALSE(empty.Selected);
    EXPECT_EQ(settings.Formats[2].Count(), 1);
}

TEST_F(Loader, IncludedByDefaultIsTrueOnlyForTheWordTrue) {
    // Only letter case is forgiven: "TRUE" counts, while " true" with its leading blank, "1",
    // "yes" and a missing attribute all mean false. Selected starts with the same value.
    const std::pair<const char*, bool> cases[] = {
        {R"(IncludedByDefault="true")", true}, {R"(IncludedByDefault="TRUE")", true},
        {R"(includedbydefault="True")", true}, {R"(IncludedByDefault="yes")", false},
        {R"(IncludedByDefault="1")", false},   {R"(IncludedByDefault=" true")", false},
        {R"(IncludedByDefault="")", false},    {"", false},
    };
    for (const auto& [attribute, shown] : cases) {
        // Every round loads into the same settings. The lists start afresh each time, or the count
        // below would be 2 in the second round.
        Load(QByteArray("<Formats><format name=\"F\" ") + attribute + "/></Formats>");
        ASSERT_EQ(settings.Formats.Count(), 1);
        EXPECT_EQ(settings.Formats[0].IncludedByDefault, shown) << attribute;
        EXPECT_EQ(settings.Formats[0].Selected, shown) << attribute;
    }
}

TEST_F(Loader, UserFormatMergesIntoTheShippedOne) {
    // The containers stand before the formats, whose profiles refer to "mine". That container in
    // turn takes its Audio option from the shipped master list, so the list has to stay filled
    // until the user's document has been read.
    WriteUser(QByteArray(R"(<CustomFormats>
  <OutputFormats>
    <OutputFormat name="mine" DisplayName="mine" Extension="mkv">
      <Params><Param name="Audio"><Items><Item name="mp3"/></Items></Param></Params>
    </OutputFormat>
  </OutputFormats>
  <Categories><category Name="Ignored"/></Categories>
  <Formats>
    <Format name="PHONE" category="custom" brand="" IncludedByDefault="False">
      <ImgData>)") +
              EncodeImgData(JpegBytes(20, 10)).toLatin1() +
              R"(</ImgData>
      <Profiles><Profile name="Mine" BaseFormat="mine"><Values><Value name="audio" value="mp3"/></Values></Profile></Profiles>
    </Format>
    <Format name="New" category="custom" brand="" IncludedByDefault="True">
      <Profiles><Profile name="Own" BaseFormat="mine"/></Profiles>
    </Format>
    <Format name="new"><Profiles><Profile name="Own 2" BaseFormat="mine"/></Profiles></Format>
  </Formats>
</CustomFormats>)");
    Load(kOptions + R"(<Formats>
    <format name="Phone" Category="smartphone" Brand="Acme" IncludedByDefault="true">
      <Profiles><profile name="Shipped" BaseFormat="mp4"/></Profiles>
    </format>
  </Formats></Catalogue>)");

    EXPECT_EQ(settings.Categories.Count(), 2); // the user's Categories are not read
    ASSERT_EQ(settings.OutputFormats.Count(), 3);
    EXPECT_EQ(settings.OutputFormats[2].Extension, "mkv");

    ASSERT_EQ(settings.Formats.Count(), 2);
    const TVideoFormat& phone = settings.Formats[0];
    // "PHONE" matches "Phone". The shipped name, category, brand and selected state stay, although
    // the user's element gives other values; its picture and profile are added.
    EXPECT_EQ(phone.Name, "Phone");
    EXPECT_EQ(phone.Category, "smartphone");
    EXPECT_EQ(phone.Brand, "Acme");
    EXPECT_TRUE(phone.Selected);
    EXPECT_EQ(phone.Picture.Image().size(), QSize(20, 10));
    ASSERT_EQ(phone.Count(), 2);
    EXPECT_FALSE(phone[0].IsCustom);
    EXPECT_TRUE(phone[1].IsCustom);
    EXPECT_EQ(phone[1].Format, &phone);
    // The user's profile goes after the shipped one and does not take over as the default.
    EXPECT_EQ(phone.DefaultProfile, phone.At(0));
    ASSERT_EQ(phone[1].Count(), 1);
    EXPECT_EQ(phone[1][0].Value->Name, "mp3");

    const TVideoFormat& created = settings.Formats[1];
    EXPECT_EQ(created.CategoryIndex(), 6);
    // The second element, "new", has no IncludedByDefault; merging it does not reset what the
    // first one set.
    EXPECT_TRUE(created.Selected);
    ASSERT_EQ(created.Count(), 2); // a second element of the same name merges too
    EXPECT_EQ(created[1].Name, "Own 2");
}

TEST(ImgData, HexDigitsAndErrors) {
    // Two digits make one byte, in either letter case; encoding writes capitals.
    EXPECT_EQ(DecodeImgData("FFD8a0"), QByteArray("\xFF\xD8\xA0", 3));
    EXPECT_EQ(DecodeImgData("ffd8A0"), DecodeImgData("FFD8a0"));
    EXPECT_EQ(DecodeImgData(""), QByteArray());
    EXPECT_EQ(EncodeImgData(QByteArray("\x0A\xBC", 2)), "0ABC");

    // The message names the first character that does not fit. Blanks, line breaks and a 0x prefix
    // are refused, and with an odd count the digit left without a partner is named: the last D of
    // "FFD".
    const std::pair<const char*, const char*> errors[] = {
        {"FF D8", "Invalaid hex digit:  "}, {"FF\nD8", "Invalaid hex digit: \n"},
        {"FG", "Invalaid hex digit: G"},    {"0x12", "Invalaid hex digit: x"},
        {"FFD", "Invalaid hex digit: D"},   {"F", "Invalaid hex digit: F"},
    };
    for (const auto& [text, message] : errors) {
        try {
            DecodeImgData(text);
            // Reached only when nothing was thrown, which is the failure here.
            ADD_FAILURE() << text;
        } catch (const ECatalogueError& error) {
            EXPECT_EQ(error.Message(), message) << text;
        }
    }
}

TEST_F(Loader, BadPictureFailsTheLoadNamingDocumentAndLine) {
    // Three ways to fail: a blank among the digits, good digits that are no JPEG data, and an odd
    // number of digits. Each is caught during the load, although the picture itself is decoded
    // later.
    const std::pair<QByteArray, QString> cases[] = {
        {EncodeImgData(JpegBytes(4, 4)).toLatin1().insert(10, ' '), "Invalaid hex digit:  "},
        {"0102", "Not a JPEG file"},
        {EncodeImgData(JpegBytes(4, 4)).toLatin1().chopped(1), "Invalaid hex digit: "},
    };
    for (const auto& [hex, message] : cases) {
        try {
            Load("<Formats>\n<format name=\"F\">\n<ImgData>" + hex +
                 "</ImgData></format></Formats>");
            ADD_FAILURE() << hex.left(20).constData();
        } catch (const ECatalogueError& error) {
            EXPECT_TRUE(error.Message().startsWith("shipped.xml: picture of format \"F\": "))
                << error.what();
            EXPECT_TRUE(error.Message().contains(message)) << error.what();
            EXPECT_TRUE(error.Message().endsWith("(line 3)")) << error.what();
        }
    }
}

TEST_F(Loader, BlankPictureIsNoPicture) {
    // The user's blank element keeps the shipped picture; a shipped blank one gives none, and the
    // formats after it still load.
    WriteUser("<CustomFormats><Formats><Format name=\"F\"><ImgData>\n  \t\r\n</ImgData>"
              "</Format></Formats></CustomFormats>");
    const QByteArray hex = EncodeImgData(JpegBytes(8, 6)).toLatin1();
    // Three forms of no picture: white space alone, an empty element, and no element at all.
    Load("<Formats><format name=\"F\"><ImgData>" + hex + "</ImgData></format>" +
         "<format name=\"G\"><ImgData> </ImgData></format>" +
         "<format name=\"H\"><ImgData/></format><format name=\"I\"/></Formats>");
    ASSERT_EQ(settings.Formats.Count(), 4);
    EXPECT_EQ(settings.Formats[0].Picture.Image().size(), QSize(8, 6));
    EXPECT_TRUE(settings.Formats[1].Picture.IsNull());
    EXPECT_TRUE(settings.Formats[2].Picture.IsNull());
}

TEST_F(Loader, PictureInLowerCaseDigits) {
    const QByteArray hex = EncodeImgData(JpegBytes(75, 75)).toLatin1().toLower();
    Load("<Formats><format name=\"F\"><ImgData>" + hex + "</ImgData></format></Formats>");
    EXPECT_EQ(settings.Formats[0].Picture.Image().size(), QSize(75, 75));
    // Pixel 37 is the middle of 0 to 74, away from the edges.
    const QColor centre = settings.Formats[0].Picture.Image().pixelColor(37, 37);
    const QColor drawn(Qt::darkCyan); // JPEG is lossy: compare with a small tolerance
    // The differences of the three channels are added up, so 12 allows for instance 4 in each.
    EXPECT_LE(std::abs(centre.red() - drawn.red()) + std::abs(centre.green() - drawn.green()) +
                  std::abs(centre.blue() - drawn.blue()),
              12);
}

TEST_F(Loader, PicturesAreDecodedWhenFirstShown) {
    // A loader that shows nothing decodes nothing; a picture whose data breaks off after its
    // start loads, and shows as none.
    const QByteArray whole = EncodeImgData(JpegBytes(20, 10)).toLatin1();
    // Forty digits make 20 whole bytes: the hex is good and the data starts as a JPEG does, so the
    // load accepts it and the fault appears only on decoding.
    Load("<Formats><format name=\"F\"><ImgData>" + whole + "</ImgData></format>" +
         "<format name=\"G\"><ImgData>" + whole.left(40) + "</ImgData></format></Formats>");
    const TFormatPicture& picture = settings.Formats[0].Picture;
    const TFormatPicture& cut = settings.Formats[1].Picture;
    // A picture waiting to be decoded is not null; IsNull and IsDecoded answer separate questions.
    EXPECT_FALSE(picture.IsDecoded());
    EXPECT_FALSE(picture.IsNull());
    EXPECT_FALSE(cut.IsDecoded());
    EXPECT_EQ(picture.Image().size(), QSize(20, 10));
    EXPECT_TRUE(picture.IsDecoded());
    EXPECT_EQ(picture.Image().size(), QSize(20, 10));
    EXPECT_TRUE(cut.Image().isNull());
    // A failed attempt counts as decoded too, so IsDecoded does not tell whether there is an image
    // to show.
    EXPECT_TRUE(cut.IsDecoded());

    // A picture made from an image has nothing left to decode.
    const TFormatPicture drawn(QImage(3, 3, QImage::Format_RGB32));
    EXPECT_TRUE(drawn.IsDecoded());
    EXPECT_EQ(drawn.Image().size(), QSize(3, 3));
    EXPECT_TRUE(TFormatPicture().IsNull());
}

TEST_F(Loader, MissingUserDocumentIsCreatedEmpty) {
    ASSERT_FALSE(QFile::exists(UserPath()));
    Load("<Formats/>");
    // Parsing the new file without an exception shows that it is well formed; both sections have
    // to be there, ready for entries.
    const TXmlDocument created = TXmlDocument::ParseFile(UserPath());
    EXPECT_NE(FindNode(created.Root(), "OutputFormats"), nullptr);
    EXPECT_NE(FindNode(created.Root(), "Formats"), nullptr);
    EXPECT_EQ(settings.Formats.Count(), 0);
}

TEST_F(Loader, MalformedDocumentsFailWithNameAndLineAndAreKept) {
    try {
        Load("<Catalogue>\n<Formats>\n</Catalogue>");
        ADD_FAILURE();
    } catch (const EXmlError& error) {
        EXPECT_TRUE(error.Message().startsWith("shipped.xml: ")) << error.what();
        EXPECT_EQ(error.Line(), 3);
    }

    const QByteArray broken = "<CustomFormats>\n<Formats>\n<Format name=\"x\">";
    WriteUser(broken);
    try {
        // SkipBrokenCustomFormats is not set here, so the fault in the user's document reaches the
        // caller as an exception, with the file's path in front.
        Load("<Formats/>");
        ADD_FAILURE();
    } catch (const EXmlError& error) {
        EXPECT_TRUE(error.Message().startsWith(UserPath() + ": ")) << error.what();
        EXPECT_GT(error.Line(), 0);
    }
    QFile file(UserPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken); // never overwritten
}

TEST_F(Loader, ABrokenUserDocumentCanBeLeftOutForTheShippedCatalogue) {
    // With this set, a broken user document no longer throws: the load finishes with the shipped
    // catalogue alone and CustomFormatsProblem says what was wrong.
    settings.SkipBrokenCustomFormats = true;
    const QByteArray shipped =
        "<Catalogue><Formats><format name=\"Shipped\"/></Formats></Catalogue>";
    struct TCase {
        QByteArray User;
        QString Named;
    };
    // The first document fails while it is parsed, the second only after its format "Mine" has
    // been read. The second therefore needs what was already taken in to be removed again.
    const std::vector<TCase> cases = {
        {"<CustomFormats>\n<Formats>\n<Format name=\"x\">", "(line 3)"},
        // A format that loads before the fault must not stay behind.
        {"<CustomFormats><Formats><Format name=\"Mine\"/>"
         "<Format name=\"Bad\"><ImgData>0102</ImgData></Format></Formats></CustomFormats>",
         "Not a JPEG file"},
    };
    for (const TCase& test : cases) {
        WriteUser(test.User);
        Load(shipped);
        ASSERT_EQ(settings.Formats.Count(), 1) << test.User.constData();
        EXPECT_EQ(settings.Formats[0].Name, "Shipped");
        // The text has to name the file, and the cause exactly once, so a message built up in
        // layers must not repeat the line or the reason.
        EXPECT_TRUE(settings.CustomFormatsProblem.contains(UserPath()) &&
                    settings.CustomFormatsProblem.count(test.Named) == 1)
            << settings.CustomFormatsProblem.toStdString();
        QFile file(UserPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), test.User);
    }

    // A good document on the same settings clears the problem left by the round before.
    WriteUser("<CustomFormats><Formats><Format name=\"Mine\"/></Formats></CustomFormats>");
    Load(shipped);
    EXPECT_EQ(settings.Formats.Count(), 2);
    EXPECT_TRUE(settings.CustomFormatsProblem.isEmpty());
}

TEST_F(Loader, AStopRequestEndsTheLoadAtOnceAndIsNoBrokenDocument) {
    settings.SkipBrokenCustomFormats = true; // a stop must not pass for a broken document
    const QByteArray shipped =
        "<Catalogue><Formats><format name=\"Shipped\"/></Formats></Catalogue>";
    constexpr int kFormats = 300;
    QByteArray user = "<CustomFormats><OutputFormats>";
    // Containers are named c0, c1 and so on, while the profiles below ask for C0, C1, so each
    // lookup has to ignore case.
    for (int i = 0; i < kFormats; ++i) {
        user += "<OutputFormat name=\"c" + QByteArray::number(i) + "\"><Params/></OutputFormat>";
    }
    user += "</OutputFormats><Formats>";
    for (int i = 0; i < kFormats; ++i) {
        user += "<Format name=\"F" + QByteArray::number(i) +
                "\"><Profiles><Profile name=\"P\" "
                "BaseFormat=\"C" +
                QByteArray::number(i) + "\"/></Profiles></Format>";
    }
    WriteUser(user + "</Formats></CustomFormats>");

    // Asked at the start, between the documents and all along their lists: wherever the request
    // comes, the load ends at that question.
    for (const int stopAt : {1, 2, 3, kFormats, 2 * kFormats + 5}) {
        int asked = 0;
        // Answers yes from question number stopAt onwards. The function refers to a counter that
        // lives for one round, so it has to be replaced before the next load.
        settings.StopRequested = [&asked, stopAt] { return ++asked >= stopAt; };
        EXPECT_THROW(Load(shipped), ELoadStopped) << stopAt;
        // Equal counts show that nothing more was asked after the first yes. The largest number,
        // 605, lies beyond the 300 containers and 300 formats taken together.
        EXPECT_EQ(asked, stopAt);
        EXPECT_TRUE(settings.CustomFormatsProblem.isEmpty());
    }
    int asked = 0;
    settings.StopRequested = [&asked] {
        ++asked;
        return false;
    };
    Load(shipped);
    // 300 containers, 300 formats and 300 profiles make 900 questions, and the ones outside those
    // lists bring the count above that.
    EXPECT_GT(asked, 3 * kFormats); // every container, format and profile
    ASSERT_EQ(settings.Formats.Count(), kFormats + 1);
    // Each profile found its own container however the name was written.
    const TVideoFormat& last = settings.Formats[kFormats];
    ASSERT_EQ(last.Count(), 1);
    // The shipped format sits at index 0, so index 300 is F299. The shipped document has no
    // containers, so c299 is at index 299.
    EXPECT_EQ(last[0].BaseFormat, settings.OutputFormats.At(kFormats - 1));
    EXPECT_TRUE(settings.CustomFormatsProblem.isEmpty());
    // The stopped loads and the full one have all left the user's file in place.
    QFile file(UserPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("</Formats></CustomFormats>"));
}

TEST_F(Loader, PackageFileIsDecodedAndAMissingOneIsNamed) {
    TEncryption encryption;
    // Both settings are made before EncryptBytes runs; LoadFromFile is told neither, so the
    // package has to be in the form it expects.
    encryption.SetUseCompression(true);
    encryption.SetEncryptionMethod(TEncryptionMethod::tetTwoFish);
    const QString package = dir.filePath("package.enc");
    {
        // The inner block closes the file, so all bytes are written before LoadFromFile opens it.
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encryption.EncryptBytes(kOptions +
                                           "<Formats><format name=\"F\"/></Formats></Catalogue>"));
    }
    settings.LoadFromFile(package);
    EXPECT_EQ(settings.OutputFormats.Count(), 2);
    EXPECT_EQ(settings.Formats.Count(), 1);

    const QString missing = dir.filePath("missing.enc");
    try {
        settings.LoadFromFile(missing);
        ADD_FAILURE();
    } catch (const TError& error) {
        EXPECT_TRUE(error.Message().contains(missing)) << error.what();
    }
}
