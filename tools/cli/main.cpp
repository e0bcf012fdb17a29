// The headless converter: converts files with the conversion engine and the catalogue, without a
// window.
#include "CatalogueConversion.h"
#include "CliArguments.h"
#include "VersionText.h"

#include "platform/SignalWatcher.h"
#include "support/DebugLog.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // Heard from the very start: a stop request ends every phase, loading included.
    SignalWatcher watcher;
    QList<QByteArray> raw;
    for (int i = 0; i < argc; ++i) {
        raw << QByteArray(argv[i]);
    }
    QCoreApplication app(argc, argv);
    CliArguments arguments = ParseCliArguments(raw);
    if (arguments.help) {
        std::fputs(CliUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (arguments.version) {
        const TVersionReport report = VersionReport();
        std::fputs(report.Text.toLocal8Bit().constData(), stdout);
        return report.EncoderRuns ? 0 : 1;
    }
    if (!arguments.error.isEmpty()) {
        std::fputs(CliUsage().toLocal8Bit().constData(), stderr);
        std::fprintf(stderr, "quorell-cli: %s\n", arguments.error.toLocal8Bit().constData());
        return 2;
    }
    SetDebugMode(arguments.debug);
    CatalogueConversion conversion(std::move(arguments), watcher);
    return conversion.Run();
}
