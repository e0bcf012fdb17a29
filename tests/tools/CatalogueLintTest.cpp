/*
 * Runs LintCatalogue over catalogues written as XML in the tests themselves. Lint loads a document
 * through TVideoSettings as a stream and returns the problems as a list of strings, and Picture
 * supplies an encoded image of a chosen size for the ImgData element. Both tests share the options
 * in kParams: the first catalogue uses them so that nothing is reported, the second gathers many
 * faults and compares the full list.
 */
#include "CatalogueLint.h"

#include "catalogue/ImgData.h"
#include "catalogue/VideoSettings.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

QByteArray Picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // ASSERT needs a void function, so a failed save is recorded with EXPECT and the function goes
    // on.
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return EncodeImgData(bytes).toLatin1();
}

QStringList Lint(const QByteArray& document) {
    QTemporaryDir dir;
    TVideoSettings settings;
    // The path leads into a fresh directory where no such file exists, so no custom formats come
    // in from there.
    settings.CustomFormatsPath = dir.filePath(QStringLiteral("CustomFormats.xml"));
    // QBuffer takes a pointer to a non-const array, hence the copy, which must outlive the buffer.
    QByteArray bytes = document;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    settings.LoadFromStream(buffer, QStringLiteral("catalogue.xml"));
    return LintCatalogue(settings);
}

// The faults in these options are reported for a container that uses them: Size has an item
// writing -c:v like VCodec, ACodec has both aac and AAC, NoAudio has no item for no, and Loose has
// no category. The sound catalogue stays without problems because its container takes VCodec
// alone.
const QByteArray kParams = R"(
  <Params>
    <param name="VCodec" Category="Video">
      <Items><item name="x264" value="-c:v libx264"/><item name="mpeg4" value="-c:v mpeg4"/></Items>
    </param>
    <param name="Size" Category="Video">
      <Items><item name="hd" value="-s 1280x720"/><item name="copy" value="-c:v copy"/></Items>
    </param>
    <param name="ACodec" Category="Audio">
      <Items><item name="aac" value="-c:a aac"/><item name="AAC" value="-c:a aac"/></Items>
    </param>
    <param name="NoAudio" Category="Audio" ParamType="checkbox">
      <Items><item name="yes" value="-an"/></Items>
    </param>
    <param name="Loose"><Items><item name="one" value="-x"/></Items></param>
  </Params>)";

} // namespace

TEST(CatalogueLint, SoundCatalogueHasNoProblems) {
    const QStringList problems = Lint(R"(<Catalogue>
  <Categories><category Name="Video"/><category Name="Audio"/><category Name="General"/></Categories>)" +
                                      kParams + R"(
  <OutputFormats>
    <outputformat name="mp4" Extension=".mp4"><Params><param name="VCodec"/></Params></outputformat>
  </OutputFormats>
  <Formats>
    <format name="MP4" Category="format"><ImgData>)" +
                                      Picture(75, 75) + R"(</ImgData>
      <Profiles><profile name="One" BaseFormat="mp4"><Values><value name="VCodec" value="x264"/></Values></profile></Profiles>
    </format>
  </Formats>
</Catalogue>)");
    EXPECT_THAT(problems, ::testing::IsEmpty());
}

TEST(CatalogueLint, EachFaultIsNamed) {
    // Profile Twice picks x264 and copy, so -c:v appears two times, and it lacks three of the five
    // options. The second profile has the same name but for case and gives no values, so all five
    // are missing.
    const QStringList problems = Lint(R"(<Catalogue>
  <Categories><category Name="Video"/><category Name="Audio"/></Categories>)" +
                                      kParams + R"(
  <OutputFormats>
    <outputformat name="mp4" Extension="">
      <Params><param name="VCodec"/><param name="Size"/><param name="ACodec"/><param name="NoAudio"/><param name="Loose"/></Params>
    </outputformat>
  </OutputFormats>
  <Formats>
    <format name="A/B" Category="planet"><ImgData>)" +
                                      Picture(20, 10) + R"(</ImgData>
      <Profiles>
        <profile name="Twice" BaseFormat="mp4">
          <Values><value name="VCodec" value="x264"/><value name="Size" value="copy"/></Values>
        </profile>
        <profile name="twice" BaseFormat="mp4"/>
      </Profiles>
    </format>
    <format name="Bare" Category="apple"/>
  </Formats>
</Catalogue>)");
    // The list is compared as a whole, so order counts: it is sorted by character code, capitals
    // before small letters, which puts A/B/Twice ahead of A/B/twice. A new message has to go in at
    // its sorted place.
    const QStringList expected = {
        QStringLiteral("A/B/Twice: no value for ACodec"),
        QStringLiteral("A/B/Twice: no value for Loose"),
        QStringLiteral("A/B/Twice: no value for NoAudio"),
        QStringLiteral("A/B/Twice: switches given twice: -c:v"),
        QStringLiteral("A/B/twice: no value for ACodec"),
        QStringLiteral("A/B/twice: no value for Loose"),
        QStringLiteral("A/B/twice: no value for NoAudio"),
        QStringLiteral("A/B/twice: no value for Size"),
        QStringLiteral("A/B/twice: no value for VCodec"),
        QStringLiteral("container mp4 has no extension"),
        QStringLiteral("container mp4: check box option NoAudio lacks yes or no"),
        QStringLiteral("container mp4: option ACodec: item aac twice"),
        QStringLiteral("container mp4: option Loose has no category"),
        QStringLiteral("container mp4: options VCodec and Size both write -c:v"),
        QStringLiteral("format A/B: picture is 20x10, not 75x75"),
        QStringLiteral("format A/B: profile twice twice"),
        QStringLiteral("format A/B: slash in name"),
        QStringLiteral("format A/B: unknown category planet"),
        QStringLiteral("format Bare has no picture"),
        QStringLiteral("format Bare has no profiles"),
        QStringLiteral("the option categories are Video, Audio, not Video, Audio, General"),
    };
    EXPECT_EQ(problems, expected);
}
