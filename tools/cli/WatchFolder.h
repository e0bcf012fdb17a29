#pragma once

#include "WatchState.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdio>
#include <memory>

class JobLogFiles;
class SignalWatcher;
class TFileLock;
class TJobListModel;
class TScheduler;
class TVideoSettings;
class TreeWatch;

// What a watch needs from the prepared run: the format chosen, the folders and the encoder.
struct TWatchSetup {
    QString Folder; // as given on the command line
    QString OutputFolder;
    QString LogFolder; // empty: no log files
    QString Encoder;
    int SettleSeconds = 5;
    // Streams that already fit the profile are copied.
    bool CopyStreams = true;
    // The size each output is to fill, in bytes; 0 for none.
    int64_t TargetBytes = 0;
    // The folder the state file goes into.
    QString StateFolder;
};

// Converts every media file that appears in a folder or below it, once it has stopped growing,
// into the same place below the output folder, until a signal stops it. What was converted (or
// failed) is kept in a state file per watched folder, so a new start takes only new and changed
// files. Every step is told on the message stream, one line each, starting with the local time.
class WatchFolder : public QObject {
    Q_OBJECT
public:
    WatchFolder(TWatchSetup setup, const TVideoSettings& settings, SignalWatcher& watcher,
                std::FILE* messages);
    ~WatchFolder() override;

    // Why the folders cannot be watched: the watched folder missing, or the output folder
    // inside it (also through links, and before it is made); empty when they can.
    static QString FoldersProblem(const QString& folder, const QString& outputFolder);

    // Watches until a signal; the exit code: 128 + the signal's number, 1 when the watch cannot
    // start.
    int Run();

private:
    // Checks the folders and loads the state; empty when the watch can start.
    QString Open();
    bool Wanted(const QString& path, const TFileStamp& stamp) const;
    void Convert(const QString& path, const TFileStamp& stamp);
    void OnStatesChanged(int firstRow, int lastRow);
    // Deletes the rows of ended jobs, so a long watch keeps no more than the jobs it runs.
    void Prune();
    void Stop();
    QString Relative(const QString& path) const;
    void Tell(const QString& text) const;

    struct TJob {
        QString Path;
        TFileStamp Stamp;
    };

    TWatchSetup setup_;
    const TVideoSettings& settings_;
    SignalWatcher& signals_;
    std::FILE* messages_;
    QString root_; // the watched folder's canonical path
    std::unique_ptr<TFileLock> lock_;
    std::unique_ptr<TWatchState> state_;
    std::unique_ptr<TJobListModel> jobs_;
    std::unique_ptr<TScheduler> scheduler_;
    std::unique_ptr<JobLogFiles> logs_;
    std::unique_ptr<TreeWatch> tree_;
    // The jobs made here that have not ended yet.
    QHash<quint64, TJob> running_;
    QSet<QString> busyPaths_;
    bool stopping_ = false;
};
