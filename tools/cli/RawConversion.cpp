/*
 * Fills a setup with the output folder, the extension and the raw options as one "options" entry.
 */
#include "RawConversion.h"

TConversionSetup RawConversionSetup(const CliArguments& arguments, const QString& outputFolder) {
    TConversionSetup setup;
    setup.OutputFolder = outputFolder;
    setup.Extension = arguments.extension;
    setup.Options.push_back({QStringLiteral("options"), arguments.rawOptions});
    return setup;
}
