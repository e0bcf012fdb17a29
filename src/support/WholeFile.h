#pragma once

#include <QByteArray>
#include <QString>

// The system's text for an error number (errno), for instance "No space left on device".
QString SystemErrorText(int error);

// Replaces the file at `path` with `bytes`, whole or not at all. The bytes go to a new file beside
// it, every byte written is checked, the new file is synced and then renamed over the old one, so
// a reader sees either the old file or the new one, never a part. An existing file keeps its
// permission bits; a symbolic link is followed and its target replaced.
//
// Empty when the file was replaced. Otherwise the system's reason (a full disk, a read-only
// folder, ...): the old file is untouched and the new one removed.
QString ReplaceFileWhole(const QString& path, const QByteArray& bytes);
