/*
 * Splits a command line into arguments and quotes a single argument for it. Both functions count
 * runs of backslashes, because their meaning depends on whether a double quote follows, and
 * QuoteArgument must mirror the splitting rules for the round trip to hold.
 */
#include "CommandLine.h"

namespace {

bool IsBlank(QChar c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList args;
    const qsizetype n = commandLine.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && IsBlank(commandLine.at(i))) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        QString arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(commandLine.at(i)))) {
            const QChar c = commandLine.at(i);
            if (c == '\\') {
                qsizetype slashes = 0;
                while (i < n && commandLine.at(i) == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && commandLine.at(i) == '"') {
                    arg += QString(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    // Without a quote behind them backslashes are plain text, so C:\dir stays as
                    // it is.
                    arg += QString(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && commandLine.at(i + 1) == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Added even when empty, so "" counts as an argument. An unclosed quote runs to the end of
        // the line.
        args << arg;
    }
    return args;
}

QString QuoteArgument(const QString& argument) {
    QString quoted;
    quoted.reserve(argument.size() + 4);
    quoted += '"';
    qsizetype slashes = 0;
    for (const QChar c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            // Doubles the run and adds one backslash for the quote itself: \" becomes \\\".
            quoted += QString(slashes * 2 + 1, '\\');
            quoted += '"';
        } else {
            quoted += QString(slashes, '\\');
            quoted += c;
        }
        slashes = 0;
    }
    quoted += QString(slashes * 2, '\\');
    quoted += '"';
    return quoted;
}
