/*
 * Keeps the results of handled files in a hash by path and mirrors that hash in a JSON file. Load
 * fills the hash and the set of output paths, Done looks a path up, and Record changes the memory
 * and then has Save write everything out again. Load has to come before the first Record: Save
 * writes only what is in memory, so earlier entries not loaded would be lost from the file.
 * Failures come back as text, empty meaning success.
 */
#include "WatchState.h"

#include "support/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kPath = QStringLiteral("path");
const QString kSize = QStringLiteral("size");
// Nanoseconds as a decimal text: a JSON number cannot hold them exactly.
const QString kModified = QStringLiteral("modified");
const QString kResult = QStringLiteral("result");
const QString kOutput = QStringLiteral("output");
const QString kConverted = QStringLiteral("converted");
const QString kFailed = QStringLiteral("failed");

} // namespace

// The first 16 hexadecimal digits, 64 bits of the hash, make the name, so it has a fixed length
// and no separators whatever the path holds. Another spelling of the same folder gives another
// file.
QString TWatchState::FileFor(const QString& watchedFolder, const QString& folder) {
    const QByteArray hash =
        QCryptographicHash::hash(watchedFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(
        QStringLiteral("watch-%1.json").arg(QString::fromLatin1(hash.left(16))));
}

QString TWatchState::Load() {
    QFile file(file_);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // arg() works on the literal alone, so a path that contains "%1" stays as it is.
        return file_ +
               QStringLiteral(": the watch state cannot be read (%1)").arg(file.errorString());
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return file_ + QStringLiteral(": not a watch state file (%1); move it away to start anew")
                           .arg(error.errorString());
    }
    for (const QJsonValue& value : document.object().value(QStringLiteral("files")).toArray()) {
        const QJsonObject object = value.toObject();
        bool ok = false;
        TEntry entry;
        // A missing size becomes -1, not 0, so it cannot pass for the size of an empty file.
        entry.Stamp.Size = static_cast<int64_t>(object.value(kSize).toDouble(-1));
        entry.Stamp.ModifiedNs = object.value(kModified).toString().toLongLong(&ok);
        entry.Result =
            object.value(kResult).toString() == kFailed ? TResult::Failed : TResult::Converted;
        entry.Output = object.value(kOutput).toString();
        const QString path = object.value(kPath).toString();
        if (!ok || path.isEmpty() || !entry.Stamp.Valid()) {
            continue; // an entry not understood converts its file again
        }
        if (!entry.Output.isEmpty()) {
            outputs_.insert(entry.Output);
        }
        entries_.insert(path, entry);
    }
    return {};
}

// The result is not looked at: a failed file counts as done too and is tried again only when its
// size or modification time changes.
bool TWatchState::Done(const QString& path, const TFileStamp& stamp) const {
    const auto found = entries_.constFind(path);
    return found != entries_.constEnd() && found->Stamp == stamp;
}

// An earlier entry for the path is replaced. Memory changes before the save, so Done knows the
// file for the rest of this run even when saving fails.
QString TWatchState::Record(const QString& path, const TFileStamp& stamp, TResult result,
                            const QString& output) {
    entries_.insert(path, TEntry{stamp, result, output});
    if (!output.isEmpty()) {
        outputs_.insert(output);
    }
    return Save();
}

QString TWatchState::Save() const {
    QJsonArray files;
    for (auto entry = entries_.constBegin(); entry != entries_.constEnd(); ++entry) {
        QJsonObject object{
            {kPath, entry.key()},
            {kSize, static_cast<double>(entry->Stamp.Size)},
            {kModified, QString::number(entry->Stamp.ModifiedNs)},
            {kResult, entry->Result == TResult::Failed ? kFailed : kConverted},
        };
        if (!entry->Output.isEmpty()) {
            object.insert(kOutput, entry->Output);
        }
        files.append(object);
    }
    const QJsonObject root{{QStringLiteral("files"), files}};
    // A first save may find no folder yet, since Load accepts a missing file without making
    // anything.
    QDir().mkpath(QFileInfo(file_).absolutePath());
    if (const QString problem =
            ReplaceFileWhole(file_, QJsonDocument(root).toJson(QJsonDocument::Indented));
        !problem.isEmpty()) {
        return file_ + QStringLiteral(": the watch state cannot be saved (") + problem + ')';
    }
    return {};
}
