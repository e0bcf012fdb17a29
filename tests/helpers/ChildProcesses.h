/*
 * Counts this process's direct ffmpeg children from their /proc stat lines; one that has exited
 * but is not yet reaped still counts.
 */
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Encoders that are children of this process, read from /proc.
inline int EncoderChildren() {
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Skips entries without a stat file and processes gone since the listing.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid ...
        const QString line = QString::fromLatin1(stat.readAll());
        // The name may itself hold spaces or parentheses, so fields are split after the last one:
        // "12 (ffmpeg) S 7" gives rest[0] "S" and rest[1] "7", the parent.
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (line.contains(QStringLiteral("(ffmpeg)")) && rest.size() > 1 && rest[1] == self) {
            ++count;
        }
    }
    return count;
}
