#include "CliArguments.h"

#include "support/FileUtils.h"

#include <QFile>

CliArguments ParseCliArguments(const QList<QByteArray>& arguments) {
    CliArguments result;
    const auto text = [](const QByteArray& bytes) { return QFile::decodeName(bytes); };
    bool onlyFiles = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& raw = arguments.at(i);
        const QString arg = text(raw);
        const auto value = [&](QString& target) {
            if (i + 1 >= arguments.size()) {
                result.error = arg + QStringLiteral(" needs a value");
                return;
            }
            target = text(arguments.at(++i));
        };
        if (!onlyFiles && arg == QStringLiteral("--")) {
            onlyFiles = true;
        } else if (!onlyFiles && arg == QStringLiteral("--raw-options")) {
            value(result.rawOptions);
        } else if (!onlyFiles && arg == QStringLiteral("--extension")) {
            value(result.extension);
        } else if (!onlyFiles && arg == QStringLiteral("--output")) {
            value(result.outputFolder);
        } else if (!onlyFiles &&
                   (arg == QStringLiteral("--debug") || arg == QStringLiteral("-debug"))) {
            result.debug = true;
        } else if (!onlyFiles && (arg == QStringLiteral("--help") || arg == QStringLiteral("-h"))) {
            result.help = true;
        } else if (!onlyFiles && arg.startsWith('-') && arg.size() > 1) {
            result.error = QStringLiteral("unknown option ") + arg;
        } else if (!PathRoundTrips(raw)) {
            result.unreadableNames << arg;
        } else {
            result.files << arg;
        }
        if (!result.error.isEmpty()) {
            return result;
        }
    }
    if (result.help) {
        return result;
    }
    if (result.extension.isEmpty()) {
        result.error = QStringLiteral("--extension is required");
    } else if (!result.extension.startsWith('.')) {
        result.extension.prepend('.');
    }
    if (result.error.isEmpty() && result.outputFolder.isEmpty()) {
        result.error = QStringLiteral("--output is required");
    }
    if (result.error.isEmpty() && result.files.isEmpty() && result.unreadableNames.isEmpty()) {
        result.error = QStringLiteral("no input files");
    }
    return result;
}

QString CliUsage() {
    return QStringLiteral(
        "Usage: quorell-cli --raw-options \"OPTIONS\" --extension .EXT --output DIR [--debug] "
        "FILE...\n"
        "Converts each FILE with the encoder options OPTIONS into DIR, one after another.\n");
}
