#pragma once

#include "SettleClock.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>

// Watches a folder and every folder below it for media files and tells each one once it has
// stopped growing. Folder events come from the file system (new folders are watched as they
// appear); a full rescan at a longer interval finds what a file system that sends no events
// (a network mount) changed. One timer wakes for the earliest file due; nothing polls per file.
// Symbolic links to files are taken, links to folders are not followed.
class TreeWatch : public QObject {
    Q_OBJECT
public:
    // Whether a file with this stamp is still to be converted.
    using TWanted = std::function<bool(const QString& path, const TFileStamp& stamp)>;

    TreeWatch(QString root, qint64 quietMs, TWanted wanted, QObject* parent = nullptr);

    // Watches the tree and looks at every file in it; files already there wait their quiet time
    // too. Afterwards a full rescan follows every `rescanMs`.
    void Start(int rescanMs);
    void Stop();
    int WaitingCount() const { return clock_.WaitingCount(); }

signals:
    // A media file appeared or changed and now waits for its quiet time.
    void Appeared(const QString& path);
    // A media file kept its stamp for the quiet time.
    void Settled(const QString& path, const TFileStamp& stamp);
    // A file whose name a text cannot carry; told once per name.
    void Refused(const QString& path);

private:
    // Looks at the files of a folder; folders not watched yet are watched and walked.
    void Scan(const QByteArray& folder, bool recursive);
    void Look(const QString& path);
    void Wake();
    void Arm();

    QString root_;
    TWanted wanted_;
    TSettleClock clock_;
    QElapsedTimer elapsed_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QTimer rescan_;
    QSet<QString> watched_;
    QSet<QByteArray> refused_;
};
