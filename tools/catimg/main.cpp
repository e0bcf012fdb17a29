// quorell-catimg --output FILE [--pictures DIR] [--sheet FILE.png] SOURCE.xml...
//
// Draws the 75 x 75 picture of every format of the catalogue sources and writes the combined
// catalogue document with the pictures as ImgData. Needs a Qt platform for fonts; the build runs
// it with QT_QPA_PLATFORM=offscreen.

#include "CatalogueCombiner.h"
#include "support/Error.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

namespace {

int Usage() {
    QTextStream(stderr)
        << "usage: quorell-catimg --output FILE [--pictures DIR] [--sheet FILE.png] "
           "SOURCE.xml...\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    const QGuiApplication app(argc, argv);
    TCombineRequest request;
    const QStringList args = QGuiApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--output") && hasValue) {
            request.output = args[++i];
        } else if (arg == QLatin1String("--pictures") && hasValue) {
            request.picturesDir = args[++i];
        } else if (arg == QLatin1String("--sheet") && hasValue) {
            request.sheet = args[++i];
        } else if (arg.startsWith(QLatin1String("--"))) {
            return Usage();
        } else {
            request.sources.append(arg);
        }
    }
    if (request.output.isEmpty() || request.sources.isEmpty()) {
        return Usage();
    }
    try {
        const int formats = CombineCatalogue(request);
        QTextStream(stdout) << "quorell-catimg: " << formats << " format pictures, written "
                            << request.output << "\n";
    } catch (const std::exception& error) {
        QTextStream(stderr) << "quorell-catimg: " << ExceptionMessage(error) << "\n";
        return 1;
    }
    return 0;
}
