#pragma once

#include "settings/RegistryStore.h"

#include <QString>
#include <QVariant>
#include <optional>

// Settings access in the registry layout: key paths relative to the current user's root, named
// values of string, integer and boolean type.
//
// Each call behaves as if it opened the key, did its work and closed it again. Writes never fail
// visibly (failures are logged); reads of an absent key or value give the default; reading a value
// stored with another type than asked raises TError ("Invalid data type for 'Name'").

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

// The per-user settings file: $XDG_CONFIG_HOME/Quorell/registry.reg (~/.config when unset).
QString DefaultRegistryFilePath();

// The process-wide store, on DefaultRegistryFilePath() until told otherwise with SetFilePath.
TRegistryStore& Registry();

// False if the key does not exist, else whether the value exists.
bool RegValueExists(const QString& key, const QString& name);

// Deletes the key with everything below it; false if it did not exist.
bool RegDeleteKey(const QString& key);

// The value read as the type: QString for String, int for Integer, bool for Boolean, double for
// the others. An absent value gives the type's empty value (empty text, 0, false, 0.0).
QVariant RegReadValue(const QString& key, const QString& name, TRegValueType type);

// Writes the value as the type, creating the key and its missing parents.
void RegWriteValue(const QString& key, const QString& name, TRegValueType type,
                   const QVariant& value);

QString RegReadString(const QString& key, const QString& name, const QString& defaultValue);
int RegReadInteger(const QString& key, const QString& name, int defaultValue);
bool RegReadBool(const QString& key, const QString& name, bool defaultValue);

// The value when it exists, in one look-up; nullopt when it does not.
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
