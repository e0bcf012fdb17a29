// The headless converter: converts files with the conversion engine and the catalogue, without a
// window.
#include "CatalogueConversion.h"
#include "CliArguments.h"
#include "RawConversion.h"

#include "platform/SignalWatcher.h"
#include "support/DebugLog.h"
#include "support/FileUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

int Fail(const QString& text) {
    std::fprintf(stderr, "quorell-cli: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int RunRaw(QCoreApplication& app, CliArguments arguments) {
    const QString encoder = ApplicationFolder() + QStringLiteral("ffmpeg");
    if (!QFileInfo(encoder).isExecutable()) {
        return Fail(QStringLiteral("the encoder is missing: ") + encoder);
    }
    const QString output = QFileInfo(arguments.outputFolder).absoluteFilePath();
    ForceFolder(output);
    const QFileInfo outputInfo(output);
    if (!outputInfo.isDir() || !outputInfo.isWritable()) {
        return Fail(QStringLiteral("cannot write to the output folder: ") + output);
    }
    arguments.outputFolder = output;

    RawConversion conversion(arguments, encoder);
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::Signalled, &conversion, &RawConversion::Stop);
    QObject::connect(&conversion, &RawConversion::Finished, &app, &QCoreApplication::quit);
    conversion.Start();
    app.exec();
    if (conversion.Stopped()) {
        return 130;
    }
    return conversion.Failed() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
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
    if (!arguments.error.isEmpty()) {
        std::fputs(CliUsage().toLocal8Bit().constData(), stderr);
        Fail(arguments.error);
        return 2;
    }
    SetDebugMode(arguments.debug);
    if (arguments.mode == CliArguments::Mode::Raw) {
        return RunRaw(app, std::move(arguments));
    }
    CatalogueConversion conversion(std::move(arguments));
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::Signalled, &conversion,
                     &CatalogueConversion::Interrupt);
    return conversion.Run();
}
