#pragma once

#include "settings/RegistryFile.h"

#include <QString>
#include <mutex>
#include <sys/types.h>
#include <vector>

// The settings registry kept in one per-user file.
//
// Every operation behaves as if it opened the key, did its work and closed it again: reads see
// what other processes saved (the cached tree is checked against the file's identity, size and
// time and read again when it changed), and a write outside a batch is saved at once. Saving takes
// an advisory lock, reads the file again when another process saved it since it was loaded, and
// applies this process's changes on top, so no process erases the other's values. Files are
// replaced atomically (temporary file and rename).
//
// Inside a batch (TRegistryBatch) changes are kept in memory and saved once when the outermost
// batch ends, and reads trust the tree as it was when the batch began.
//
// A file that cannot be read or is not a settings file is renamed aside (".broken") and the store
// starts empty; when it cannot be kept aside, nothing is saved over it.
class TRegistryStore {
public:
    explicit TRegistryStore(QString filePath);
    ~TRegistryStore();

    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    QString FilePath() const;

    // Saves pending changes to the current file, then uses another file from now on.
    void SetFilePath(const QString& filePath);

    bool KeyExists(const QString& key);
    bool ValueExists(const QString& key, const QString& name);

    // Copy of the value's data; false when the value does not exist.
    bool ReadData(const QString& key, const QString& name, TRegData& data);

    // Writes a value, creating the key and its parents. Failures are logged, never thrown.
    void WriteData(const QString& key, const QString& name, const TRegData& data);

    // Deletes the key with everything below it; false if it did not exist.
    bool DeleteKey(const QString& key);

    void BeginBatch();
    void EndBatch();

private:
    // What identifies one saved state of the file.
    struct TFileStamp {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        int64_t ModifiedNs = 0;
        int64_t ChangedNs = 0;
        bool operator==(const TFileStamp& other) const = default;
    };

    // A change not yet saved, applied again on top of a file another process saved meanwhile.
    struct TChange {
        bool Delete = false;
        QString Key;
        QString Name;
        TRegData Data;
    };

    TFileStamp Stamp() const;
    QString LockPath() const;
    void EnsureFresh();
    void Load(bool lockHeld);
    // Called with the lock held; false when the file could not be kept aside.
    bool SetBrokenFileAside(const QString& reason);
    bool FileUnchangedSinceLoad();
    void Apply(const TChange& change);
    void Record(TChange change);
    void Save();

    mutable std::mutex mutex_;
    QString filePath_;
    TRegTree tree_;
    bool loaded_ = false;
    TFileStamp stamp_;
    QString generation_;
    bool blocked_ = false; // an unreadable file that could not be kept aside
    int batchDepth_ = 0;
    std::vector<TChange> pending_;
};
