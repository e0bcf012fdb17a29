#pragma once

#include "settings/RegistryFile.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

// The settings registry kept in one per-user file, and the operations every other part uses on it:
// key paths relative to the current user's root, named values of string, integer and boolean type.
//
// Every operation behaves as if it opened the key, did its work and closed it again: reads see
// what other processes saved (the cached tree is checked against the file's identity, size and
// time and read again when it changed), and a write outside a batch is saved at once. Saving takes
// an advisory lock, reads the file again when another process saved it since it was loaded, and
// applies this process's changes on top, so no process erases the other's values. Files are
// replaced atomically (temporary file and rename). A failed save leaves the file as it was; it is
// logged, reported once in Problems() and kept in SaveProblem() until a save succeeds; reads of an
// absent key or value give the default.
//
// Bad files never stop the program; each problem is reported once, in the debug log and in
// Problems(), for the program to show:
// - a value stored with another type than the one read is read as absent (the default is used);
//   writing the value replaces it with the right type;
// - a file that is not a settings file is renamed aside (".broken") and the store starts empty;
// - a file that cannot be read (no permission, a folder) is left as it is: the store starts empty
//   and saves nothing over it.

// The type of a value read or written. Only String, Integer and Boolean are in use; the others are
// kept as 8 bytes of binary data (a double, or for Currency an integer of ten-thousandths).
enum class TRegValueType {
    String = 0,
    Integer = 1,
    Currency = 2,
    Float = 3,
    Boolean = 4,
    Date = 5,
    Time = 6,
    DateTime = 7,
};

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

    // The value's data; nullopt when the value does not exist.
    std::optional<TRegData> ReadData(const QString& key, const QString& name);

    // The value read as the type: QString for String, int for Integer, bool for Boolean, double
    // for the others. Nullopt when the value does not exist or is stored with another type.
    std::optional<QVariant> ReadValue(const QString& key, const QString& name, TRegValueType type);

    // Writes a value, creating the key and its parents.
    void WriteData(const QString& key, const QString& name, const TRegData& data);

    // Deletes the key with everything below it; false if it did not exist.
    bool DeleteKey(const QString& key);

    // Deletes one value of a key; false if it did not exist.
    bool DeleteValue(const QString& key, const QString& name);

    // Inside a batch changes are kept in memory and saved once when the outermost batch ends, and
    // reads trust the tree as it was when the batch began.
    void BeginBatch();
    void EndBatch();

    // The problems met so far with the file and its values, one text each, in the order met.
    QStringList Problems() const;

    // Why the last save failed, naming the file; empty when it succeeded or none was made.
    QString SaveProblem() const;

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
        bool Delete = false; // the key, or with DeleteValue the value Name
        QString Key;
        QString Name;
        TRegData Data;
        bool DeleteValue = false;
    };

    TFileStamp Stamp() const;
    QString LockPath() const;
    void EnsureFresh();
    void Load(bool lockHeld);
    void SetBrokenFileAside(const QString& reason);
    bool FileUnchangedSinceLoad();
    void Apply(const TChange& change);
    void Record(TChange change);
    void Save();
    // Logs the text and adds it to Problems() the first time the topic comes up.
    void Report(const QString& topic, const QString& text);

    mutable std::mutex mutex_;
    QString filePath_;
    TRegTree tree_;
    bool loaded_ = false;
    TFileStamp stamp_;
    QString generation_;
    bool blocked_ = false; // the file cannot be read: nothing is saved over it
    int batchDepth_ = 0;
    std::vector<TChange> pending_;
    QStringList problems_;
    QString saveProblem_;
    QSet<QString> reported_;
};

// The per-user settings file: $XDG_CONFIG_HOME/Quorell/registry.reg (~/.config when unset).
QString DefaultRegistryFilePath();

// The process-wide store, on DefaultRegistryFilePath() until told otherwise with SetFilePath.
TRegistryStore& Registry();

// The operations on the process-wide store.

// False if the key does not exist, else whether the value exists.
bool RegValueExists(const QString& key, const QString& name);

// Deletes the key with everything below it; false if it did not exist.
bool RegDeleteKey(const QString& key);

// Deletes one value of a key; false if it did not exist.
bool RegDeleteValue(const QString& key, const QString& name);

// The value read as the type (see ReadValue). An absent value, or one stored with another type,
// gives the type's empty value (empty text, 0, false, 0.0).
QVariant RegReadValue(const QString& key, const QString& name, TRegValueType type);

// Writes the value as the type, creating the key and its missing parents.
void RegWriteValue(const QString& key, const QString& name, TRegValueType type,
                   const QVariant& value);

// The default when the value is absent or stored with another type.
QString RegReadString(const QString& key, const QString& name, const QString& defaultValue);
int RegReadInteger(const QString& key, const QString& name, int defaultValue);
bool RegReadBool(const QString& key, const QString& name, bool defaultValue);

// The value when it exists with the type asked for, in one look-up; nullopt otherwise.
std::optional<QString> RegReadOptionalString(const QString& key, const QString& name);
std::optional<int> RegReadOptionalInteger(const QString& key, const QString& name);

void RegWriteString(const QString& key, const QString& name, const QString& value);
void RegWriteInteger(const QString& key, const QString& name, int value);
void RegWriteBool(const QString& key, const QString& name, bool value);

// Keeps the writes made during its lifetime in memory and saves them once, when the outermost
// batch ends; meanwhile reads do not look at the file again. Use it around saving many values.
class TRegistryBatch {
public:
    explicit TRegistryBatch(TRegistryStore& store = Registry());
    ~TRegistryBatch();

    TRegistryBatch(const TRegistryBatch&) = delete;
    TRegistryBatch& operator=(const TRegistryBatch&) = delete;

private:
    TRegistryStore& store_;
};
