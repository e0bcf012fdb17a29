#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reading files that come from outside the program (batch lists, custom formats, language files).
// Such a path may name anything: a named pipe that blocks until a writer comes, a device that never
// ends, a huge file. The file is opened without blocking, must be a regular file (a link to one
// is followed) and is read up to a limit; anything else is refused with the reason.

// The limits of the files we read from outside.
inline constexpr qint64 kListFileLimit = qint64{64} * 1024 * 1024; // batch lists, custom formats
inline constexpr qint64 kLanguageFileLimit = qint64{8} * 1024 * 1024;

// The whole content of a regular file of at most maxBytes bytes. Throws TError naming the path and
// the reason when it cannot be opened, is no regular file, is larger or cannot be read.
QByteArray ReadRegularFile(const QString& path, qint64 maxBytes);

// Empty when the path names a regular file (a link to one included) that can be opened for
// reading; otherwise why not, as a sentence naming the path. Never blocks.
QString RegularFileProblem(const QString& path);

// Empty when nothing exists at the path or it is a regular file (or a link to one); otherwise why
// it cannot be read as one (a folder, a named pipe, a device, a socket). Never blocks.
QString SpecialFileProblem(const QString& path);
