#pragma once

#include <QByteArray>

// One-shot zlib (RFC 1950) helpers for the package container.

// The data deflated into one zlib stream at the given level (9 = best).
QByteArray ZCompress(const QByteArray& data, int level = 9);

// Inflates a zlib stream and returns exactly its first `length` bytes; anything after the stream
// is ignored. Throws EZlibError when the stream is corrupt or holds fewer bytes.
QByteArray ZInflateExact(const char* data, qsizetype size, qint64 length);

// Inflates one whole zlib stream into `out`. False when the data is not a complete zlib stream;
// `out` is then left unchanged.
bool ZInflateAll(const QByteArray& data, QByteArray& out);
