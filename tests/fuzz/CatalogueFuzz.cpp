// Catalogue documents: the first byte chooses whether the rest is the shipped document (with an
// empty user document) or the user's CustomFormats.xml (over a small shipped document), and
// whether a broken user document is skipped. A loaded catalogue is walked: every reference in it
// must point at an object it holds.
#include "FuzzCheck.h"
#include "catalogue/VideoSettings.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Gives user documents something to refer to and to clash with. The container narrows VideoCodec
// to x264 although the parameter also has mpeg4, and DisableAudio has no category, so the walk
// meets a null one.
const QByteArray kShipped = R"(<Catalogue>
  <Categories><category Name="Video" DisplayName="%cSCategoryVideo%"/></Categories>
  <Params>
    <param name="VideoCodec" Category="Video" ParamType="dropdown">
      <Items><item name="x264" value="-c:v libx264"/><item name="mpeg4" value="-c:v mpeg4"/></Items>
    </param>
    <param name="DisableAudio" ParamType="CheckBox"><Items><item name="yes" value="-an"/><item name="no"/></Items></param>
  </Params>
  <OutputFormats>
    <outputformat name="mp4" Extension=".mp4">
      <Params><param name="VideoCodec"><Items><item name="x264"/></Items></param><param name="DisableAudio"/></Params>
    </outputformat>
  </OutputFormats>
  <Formats>
    <format name="Phone" Category="smartphone" Brand="Acme" IncludedByDefault="true">
      <Profiles><profile name="Shipped" BaseFormat="mp4"><Values><value name="VideoCodec" value="x264"/></Values></profile></Profiles>
    </format>
  </Formats>
</Catalogue>)";

// Null is accepted for the default and selected profile, a value, its default and a category. A
// profile's format, container and parameters must be present. IndexOf finds a pointer only among
// the objects held, so one to a copy or a freed object fails.
void CheckCatalogue(const TVideoSettings& settings) {
    for (int f = 0; f < settings.Formats.Count(); ++f) {
        const TVideoFormat& format = settings.Formats[f];
        // The results are unused; the calls are there so that a bad reference inside them shows as
        // a crash.
        format.GetDisplayName();
        format.CategoryIndex();
        FUZZ_CHECK(format.DefaultProfile == nullptr || format.IndexOf(format.DefaultProfile) >= 0);
        FUZZ_CHECK(format.SelectedProfile == nullptr ||
                   format.IndexOf(format.SelectedProfile) >= 0);
        for (int p = 0; p < format.Count(); ++p) {
            const TVideoProfile& profile = format[p];
            FUZZ_CHECK(profile.Format == &format);
            FUZZ_CHECK(settings.OutputFormats.IndexOf(profile.BaseFormat) >= 0);
            for (int v = 0; v < profile.Count(); ++v) {
                const TParamWithValue& value = profile[v];
                // The parameter must belong to the profile's own container, not just to the
                // catalogue's general list. The container was checked above, before it is used
                // here.
                FUZZ_CHECK(profile.BaseFormat->IndexOf(value.Param) >= 0);
                FUZZ_CHECK(value.Value == nullptr || value.Param->IndexOf(value.Value) >= 0);
                FUZZ_CHECK(value.DefaultValue == nullptr ||
                           value.Param->IndexOf(value.DefaultValue) >= 0);
            }
        }
    }
    for (int o = 0; o < settings.OutputFormats.Count(); ++o) {
        const TOutputFormat& container = settings.OutputFormats[o];
        for (int p = 0; p < container.Count(); ++p) {
            const TParam& param = container[p];
            FUZZ_CHECK(param.Category == nullptr ||
                       settings.Categories.IndexOf(param.Category) >= 0);
            for (int i = 0; i < param.Count(); ++i) {
                (void)param[i].Value.size();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Created once and kept for later inputs. The language is built from the folder's path, so the
    // folder comes first.
    static QTemporaryDir folder;
    static const TXMLLanguage language(folder.path());
    if (size == 0) {
        return 0;
    }
    // Bit 0 picks the document and bit 1 the skipping. A first byte of 3 gives a user document
    // that may be skipped, 0 a shipped document from the input.
    const bool userDocument = (data[0] & 1) != 0;
    const QByteArray rest = FuzzBytes(data + 1, size - 1);
    const QString userPath = folder.filePath(QStringLiteral("CustomFormats.xml"));
    // Removes what the previous input left, so that each result depends on its own bytes alone.
    QFile::remove(userPath);
    if (userDocument) {
        QFile user(userPath);
        FUZZ_CHECK(user.open(QIODevice::WriteOnly) && user.write(rest) == rest.size());
    }

    TVideoSettings settings;
    settings.Language = &language;
    settings.CustomFormatsPath = userPath;
    settings.SkipBrokenCustomFormats = (data[0] & 2) != 0;
    // A copy, because QBuffer needs an array it may change; it must outlive the stream.
    QByteArray shipped = userDocument ? kShipped : rest;
    QBuffer stream(&shipped);
    stream.open(QIODevice::ReadOnly);
    try {
        settings.LoadFromStream(stream, QStringLiteral("shipped.xml"));
    } catch (const TError&) {
        // Refusing a document with TError is a valid outcome. The half-loaded catalogue is not
        // walked.
        return 0;
    }
    CheckCatalogue(settings);
    if (userDocument && settings.SkipBrokenCustomFormats) {
        // A user document that was left out is left as it was.
        QFile user(userPath);
        FUZZ_CHECK(user.open(QIODevice::ReadOnly) && user.readAll() == rest);
    }
    return 0;
}
