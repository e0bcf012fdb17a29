/*
 * Runs the start-up steps in a fixed order and gathers their results in one TCoreContext: product
 * information, language and settings, then the optional catalogue, last the encoder path. The
 * caller is asked before each step, and a refusal ends the whole start-up with null. Troubles that
 * can be worked around become texts in Problems, while exceptions from the steps, apart from a
 * stopped catalogue load, reach the caller of StartCore. Language, thread count and priority are
 * not kept in the context but set through their own functions.
 */
#include "CoreStartup.h"

#include "catalogue/CatalogueErrors.h"
#include "catalogue/ProductInfo.h"
#include "catalogue/VideoSettings.h"
#include "joblist/OptionValues.h"
#include "platform/EncoderPath.h"
#include "settings/Settings.h"
#include "support/FileUtils.h"
#include "support/XmlLanguage.h"

#include <QFileInfo>

namespace {

const QString kFallbackLanguage = QStringLiteral("English");

// Tries the wanted language, then English. A failure of another language leaves one text in
// Problems when English loads and two when it does not; the start-up goes on either way.
void LoadLanguage(const TStartupOptions& options, TCoreContext& context) {
    const QString wanted = options.UserSettings ? ReadLanguageSetting() : kFallbackLanguage;
    if (XMLLanguage().LoadLanguage(wanted)) {
        return;
    }
    if (wanted != kFallbackLanguage) {
        context.Problems << QStringLiteral("The language %1 cannot be loaded; %2 is used.")
                                .arg(wanted, kFallbackLanguage);
        if (XMLLanguage().LoadLanguage(kFallbackLanguage)) {
            return;
        }
    }
    context.Problems << QStringLiteral("The language file %1 cannot be loaded from %2.")
                            .arg(kFallbackLanguage, LangFolder());
}

void ReadSettings() {
    SetConverterThreads(ReadConverterThreadsSetting());
    SetConverterPriority(ReadConverterPrioritySetting());
}

// Null when `stop` asked for the load to end.
std::unique_ptr<TVideoSettings> LoadCatalogue(const TStartupOptions& options,
                                              const std::function<bool()>& stop) {
    auto settings = std::make_unique<TVideoSettings>();
    settings->CustomFormatsPath = options.CustomFormatsPath;
    settings->SkipBrokenCustomFormats = options.SkipBrokenCustomFormats;
    settings->StopRequested = stop;
    try {
        settings->LoadFromFile(options.PackageFile.isEmpty() ? PackageFileName()
                                                             : options.PackageFile);
    } catch (const ELoadStopped&) {
        return nullptr;
    }
    // The hook refers to this call's arguments.
    settings->StopRequested = nullptr;
    return settings;
}

} // namespace

// Defined here, where TVideoSettings is complete: the unique_ptr member needs the full type to
// delete it, and the header has a forward declaration alone.
TCoreContext::TCoreContext() = default;
TCoreContext::~TCoreContext() = default;

std::unique_ptr<TCoreContext> StartCore(const TStartupOptions& options,
                                        const std::function<bool(TStartupStep)>& proceed) {
    // True means go on. `proceed` is asked first, and StopRequested is not called once it has
    // refused; an empty function is skipped, since calling one would throw.
    const auto go = [&proceed, &options](TStartupStep step) {
        return (!proceed || proceed(step)) && !(options.StopRequested && options.StopRequested());
    };
    auto context = std::make_unique<TCoreContext>();

    if (!go(TStartupStep::ProductInfo)) {
        return nullptr;
    }
    // The product information names the settings' place, so it comes first.
    InitProductInfo();

    if (!go(TStartupStep::Language)) {
        return nullptr;
    }
    LoadLanguage(options, *context);

    if (!go(TStartupStep::Settings)) {
        return nullptr;
    }
    if (options.UserSettings) {
        ReadSettings();
    }

    if (options.Catalogue) {
        if (!go(TStartupStep::Catalogue)) {
            return nullptr;
        }
        // The hook means the opposite of go: true ends the load. The step stays Catalogue, so
        // `proceed` may see it many times.
        context->Settings = LoadCatalogue(options, [&go] { return !go(TStartupStep::Catalogue); });
        if (!context->Settings) {
            return nullptr;
        }
        if (!context->Settings->CustomFormatsProblem.isEmpty()) {
            context->Problems << context->Settings->CustomFormatsProblem;
        }

        if (!go(TStartupStep::OptionValues)) {
            return nullptr;
        }
        if (options.UserSettings) {
            RestoreConvOptionsValues(*context->Settings);
        }
    }

    if (!go(TStartupStep::Encoder)) {
        return nullptr;
    }
    context->Encoder = options.Encoder.isEmpty() ? DefaultEncoder() : options.Encoder;
    // An encoder that cannot be run is recorded here, not treated as a failure.
    context->EncoderFound = QFileInfo(context->Encoder).isExecutable();
    // Values of the wrong type and unreadable settings files met by the steps above.
    context->Problems << SettingsProblems();
    return context;
}
