#include "Registry.h"

#include "support/Error.h"

#include <QDir>
#include <QtEndian>
#include <cmath>

namespace {

TRegData ToData(TRegValueType type, const QVariant& value) {
    switch (type) {
    case TRegValueType::String:
        return TRegData::FromString(value.toString());
    case TRegValueType::Integer:
        return TRegData::FromDword(static_cast<uint32_t>(value.toInt()));
    case TRegValueType::Boolean:
        return TRegData::FromDword(value.toBool() ? 1 : 0);
    case TRegValueType::Currency: {
        const auto scaled = static_cast<qint64>(std::llround(value.toDouble() * 10000.0));
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian(scaled, bytes.data());
        return TRegData::FromBinary(bytes);
    }
    case TRegValueType::Float:
    case TRegValueType::Date:
    case TRegValueType::Time:
    case TRegValueType::DateTime: {
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian(value.toDouble(), bytes.data());
        return TRegData::FromBinary(bytes);
    }
    }
    return TRegData::FromString(value.toString());
}

QVariant EmptyValue(TRegValueType type) {
    switch (type) {
    case TRegValueType::String:
        return QString();
    case TRegValueType::Integer:
        return 0;
    case TRegValueType::Boolean:
        return false;
    default:
        return 0.0;
    }
}

[[noreturn]] void InvalidDataType(const QString& name) {
    throw TError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

QVariant FromData(const QString& name, const TRegData& data, TRegValueType type) {
    switch (type) {
    case TRegValueType::String:
        if (data.Kind != TRegDataKind::String) {
            InvalidDataType(name);
        }
        return data.Text;
    case TRegValueType::Integer:
    case TRegValueType::Boolean:
        if (data.Kind != TRegDataKind::Dword) {
            InvalidDataType(name);
        }
        if (type == TRegValueType::Boolean) {
            return data.Number != 0;
        }
        return static_cast<int>(static_cast<int32_t>(data.Number));
    default:
        break;
    }
    if (data.Kind != TRegDataKind::Binary || data.Bytes.size() != 8) {
        InvalidDataType(name);
    }
    if (type == TRegValueType::Currency) {
        return static_cast<double>(qFromLittleEndian<qint64>(data.Bytes.constData())) / 10000.0;
    }
    return qFromLittleEndian<double>(data.Bytes.constData());
}

} // namespace

QString DefaultRegistryFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Quorell/registry.reg");
}

TRegistryStore& Registry() {
    static TRegistryStore store(DefaultRegistryFilePath());
    return store;
}

bool RegValueExists(const QString& key, const QString& name) {
    return Registry().ValueExists(key, name);
}

bool RegDeleteKey(const QString& key) {
    return Registry().DeleteKey(key);
}

QVariant RegReadValue(const QString& key, const QString& name, TRegValueType type) {
    TRegData data;
    if (!Registry().ReadData(key, name, data)) {
        return EmptyValue(type);
    }
    return FromData(name, data, type);
}

void RegWriteValue(const QString& key, const QString& name, TRegValueType type,
                   const QVariant& value) {
    Registry().WriteData(key, name, ToData(type, value));
}

QString RegReadString(const QString& key, const QString& name, const QString& defaultValue) {
    TRegData data;
    if (!Registry().ReadData(key, name, data)) {
        return defaultValue;
    }
    return FromData(name, data, TRegValueType::String).toString();
}

int RegReadInteger(const QString& key, const QString& name, int defaultValue) {
    TRegData data;
    if (!Registry().ReadData(key, name, data)) {
        return defaultValue;
    }
    return FromData(name, data, TRegValueType::Integer).toInt();
}

bool RegReadBool(const QString& key, const QString& name, bool defaultValue) {
    TRegData data;
    if (!Registry().ReadData(key, name, data)) {
        return defaultValue;
    }
    return FromData(name, data, TRegValueType::Boolean).toBool();
}

std::optional<QString> RegReadOptionalString(const QString& key, const QString& name) {
    TRegData data;
    if (!Registry().ReadData(key, name, data)) {
        return std::nullopt;
    }
    return FromData(name, data, TRegValueType::String).toString();
}

std::optional<int> RegReadOptionalInteger(const QString& key, const QString& name) {
    TRegData data;
    if (!Registry().ReadData(key, name, data)) {
        return std::nullopt;
    }
    return FromData(name, data, TRegValueType::Integer).toInt();
}

void RegWriteString(const QString& key, const QString& name, const QString& value) {
    Registry().WriteData(key, name, TRegData::FromString(value));
}

void RegWriteInteger(const QString& key, const QString& name, int value) {
    Registry().WriteData(key, name, TRegData::FromDword(static_cast<uint32_t>(value)));
}

void RegWriteBool(const QString& key, const QString& name, bool value) {
    Registry().WriteData(key, name, TRegData::FromDword(value ? 1 : 0));
}

TRegistryBatch::TRegistryBatch(TRegistryStore& store) : store_(store) {
    store_.BeginBatch();
}

TRegistryBatch::~TRegistryBatch() {
    store_.EndBatch();
}
