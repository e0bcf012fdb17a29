#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TVideoSettings;

// What the start-up reads besides the shipped files.
struct TStartupOptions {
    // True: the user's language, settings and saved option values are read. False: English, and
    // the catalogue with its own values; nothing of the user's settings is read.
    bool UserSettings = true;
    // The catalogue package; empty means the shipped one.
    QString PackageFile;
    // The user's formats document; empty means the user's own.
    QString CustomFormatsPath;
    // The encoder program; empty means DefaultEncoder() (beside the program, else on the path).
    QString Encoder;
    // True: a user's formats document that cannot be loaded is left out and named among the
    // problems; the shipped catalogue is used alone. False: the start-up fails.
    bool SkipBrokenCustomFormats = true;
    // False: no catalogue is read and no option values restored (Settings stays null), for a
    // conversion with options given as they are.
    bool Catalogue = true;
    // True stops the start-up as `proceed` does (see StartCore); empty never stops it.
    std::function<bool()> StopRequested;
};

// What the start-up leaves for the program: the catalogue with every format's saved choices, the
// encoder, and the problems met on the way that did not stop it. The settings read (threads,
// priority) are in force process-wide.
class TCoreContext {
public:
    TCoreContext();
    ~TCoreContext();
    TCoreContext(const TCoreContext&) = delete;
    TCoreContext& operator=(const TCoreContext&) = delete;

    std::unique_ptr<TVideoSettings> Settings; // null when the catalogue was not asked for
    // The encoder program; EncoderFound tells whether it can be run.
    QString Encoder;
    bool EncoderFound = false;
    // Texts for the user: what was wrong and what was done instead.
    QStringList Problems;
};

// The steps of the start-up, in their order.
enum class TStartupStep { ProductInfo, Language, Settings, Catalogue, OptionValues, Encoder };

// Runs the start-up sequence: product information, language, settings, catalogue with the user's
// formats, saved option values, encoder path. `proceed` is asked before each step, and again and
// again while the catalogue loads (a user's formats document may be huge); when it answers false,
// or the options' StopRequested true, the start-up stops and nothing is returned. Throws TError (or
// another std::exception) when something the program cannot run without fails; the message names
// it.
std::unique_ptr<TCoreContext> StartCore(const TStartupOptions& options,
                                        const std::function<bool(TStartupStep)>& proceed = {});
