#pragma once

#include "engine/MediaQueries.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <utility>

// What a watched folder's earlier runs did: each file converted or failed, by path, with the
// stamp (size and modification time) it had then. A file that still has its stamp is not taken
// again; a changed file is. Kept in one file per watched folder, replaced whole at each change.
class TWatchState {
public:
    enum class TResult { Converted, Failed };

    // The state file of a watched folder (its canonical path): in `folder`, named from a hash of
    // the watched folder's path.
    static QString FileFor(const QString& watchedFolder, const QString& folder);

    explicit TWatchState(QString file) : file_(std::move(file)) {}

    const QString& File() const { return file_; }
    // Reads the file; a missing file is an empty state. Empty when read, otherwise why not; the
    // file is then left as it is.
    QString Load();
    // Whether the file was converted or failed with this very stamp.
    bool Done(const QString& path, const TFileStamp& stamp) const;
    // Whether the path is an output written by a conversion of this folder.
    bool IsOutput(const QString& path) const { return outputs_.contains(path); }
    // Records a file's result and saves. Empty when saved, otherwise why not.
    QString Record(const QString& path, const TFileStamp& stamp, TResult result,
                   const QString& output = {});

private:
    struct TEntry {
        TFileStamp Stamp;
        TResult Result = TResult::Converted;
        QString Output;
    };

    QString Save() const;

    QString file_;
    QHash<QString, TEntry> entries_;
    QSet<QString> outputs_;
};
