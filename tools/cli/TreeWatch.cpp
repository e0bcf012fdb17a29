/*
 * Finds media files in a folder tree and reports each once its stamp has held for the quiet time.
 * Directory events and the rescan timer lead to Scan, which hands media files to Look; Look asks
 * wanted_ and the clock and emits Appeared or Settled. After a scan or a wake, Arm sets the one
 * settle_ timer to the earliest due time, and Wake then looks at the due files again. A settled
 * file leaves the clock, so wanted_ must refuse it from then on or it would start waiting anew.
 */
#include "TreeWatch.h"

#include "support/DebugLog.h"
#include "support/FileUtils.h"
#include "support/MediaExtensions.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

TreeWatch::TreeWatch(QString root, qint64 quietMs, TWanted wanted, QObject* parent)
    : QObject(parent), root_(std::move(root)), wanted_(std::move(wanted)), clock_(quietMs) {
    elapsed_.start();
    settle_.setSingleShot(true);
    // A coarse timer may fire early, find nothing due and only be armed again.
    settle_.setTimerType(Qt::PreciseTimer);
    connect(&settle_, &QTimer::timeout, this, &TreeWatch::Wake);
    connect(&rescan_, &QTimer::timeout, this, [this] { Scan(QFile::encodeName(root_), true); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
        if (!QFile::exists(folder)) {
            watched_.remove(folder); // the watcher drops a folder that went
            return;
        }
        Scan(QFile::encodeName(folder), false);
    });
}

void TreeWatch::Start(int rescanMs) {
    Scan(QFile::encodeName(root_), true);
    rescan_.start(rescanMs);
}

void TreeWatch::Stop() {
    rescan_.stop();
    settle_.stop();
    // removePaths warns about an empty list.
    if (!watched_.isEmpty()) {
        watcher_.removePaths(watched_.values());
        watched_.clear();
    }
}

void TreeWatch::Scan(const QByteArray& folder, bool recursive) {
    const QString folderText = QFile::decodeName(folder);
    if (!watched_.contains(folderText)) {
        // Without an event watch (the system's limit reached) the rescan still finds its files.
        if (watcher_.addPath(folderText)) {
            watched_.insert(folderText);
        } else {
            Log(QStringLiteral("Folder not watched for events: ") + folderText);
        }
        // Files and folders made before the watch was set raise no event, so the whole subtree is
        // walked.
        recursive = true;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir) {
        Log(QStringLiteral("Watched folder cannot be read: ") + folderText);
        return;
    }
    std::vector<QByteArray> folders;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        struct stat info {};
        // lstat does not follow links, so a linked folder is not walked; an entry gone since
        // readdir is skipped.
        if (::lstat(path.constData(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (recursive || !watched_.contains(QFile::decodeName(path))) {
                folders.push_back(path);
            }
            continue;
        }
        if (!PathRoundTrips(path)) {
            // Kept as bytes, since different undecodable names can give the same text.
            if (!refused_.contains(path)) {
                refused_.insert(path);
                emit Refused(QFile::decodeName(path));
            }
            continue;
        }
        const QString text = QFile::decodeName(path);
        if (HasMediaExtension(text)) {
            Look(text);
        }
    }
    for (const QByteArray& sub : folders) {
        Scan(sub, true);
    }
    Arm();
}

void TreeWatch::Look(const QString& path) {
    const TFileStamp stamp = FileStampOf(path);
    if (!stamp.Valid() || !wanted_(path, stamp)) {
        clock_.Forget(path);
        return;
    }
    // Asked before the clock's Look, which adds the file: a changed stamp of a file already
    // waiting does not emit Appeared again.
    const bool waiting = clock_.Waiting(path);
    if (clock_.Look(path, stamp, elapsed_.elapsed())) {
        emit Settled(path, stamp);
    } else if (!waiting) {
        emit Appeared(path);
    }
}

void TreeWatch::Wake() {
    // Due returns its own list, so Look may change the clock inside the loop.
    for (const QString& path : clock_.Due(elapsed_.elapsed())) {
        Look(path);
    }
    Arm();
}

void TreeWatch::Arm() {
    const std::optional<qint64> due = clock_.NextDue();
    if (!due) {
        settle_.stop();
        return;
    }
    settle_.start(static_cast<int>(std::max<qint64>(0, *due - elapsed_.elapsed())));
}
