#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text side of batch list files, apart from the job list: bytes to text, text to lines.

// The text of a batch list file's bytes: a byte-order mark names the encoding (and is dropped),
// otherwise it is the locale's. Throws TError, naming the path, when the bytes are not valid in
// that encoding.
QString DecodeBatchBytes(const QByteArray& bytes, const QString& path);

// The lines of a text batch list. Lines end with CR LF, LF or CR; a final line break does not
// start another line, but every other line counts, empty ones too.
QStringList SplitBatchLines(const QString& text);
