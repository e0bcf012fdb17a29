#pragma once

#include "package/Twofish.h"

#include <QByteArray>
#include <QtEndian>
#include <optional>

// Builders of package files written straight from the container's definition, so the reader is
// checked against the format and not against its own writer.
namespace packagetest {

inline QByteArray UInt32(quint32 value) {
    const quint32 le = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&le), sizeof le);
}

inline QByteArray Header(quint32 flags, std::optional<quint32> cipherId = std::nullopt) {
    QByteArray header = QByteArrayLiteral("BINARYSTREAM") + UInt32(flags);
    if (cipherId) {
        header += UInt32(*cipherId);
    }
    return header;
}

// A raw zlib stream of the data (qCompress adds a 4-byte big-endian length before it).
inline QByteArray Zlib(const QByteArray& data) {
    return qCompress(data, 9).mid(4);
}

// The compressed inner data: the original length, then the zlib stream.
inline QByteArray Compressed(const QByteArray& data) {
    return UInt32(static_cast<quint32>(data.size())) + Zlib(data);
}

// The feedback mode, written out block by block, with a key of 16, 24 or 32 bytes.
inline QByteArray ReferenceEncrypt(const QByteArray& data, const QByteArray& key) {
    const TTwofish cipher(key);
    uint8_t f[16];
    std::fill(std::begin(f), std::end(f), 0xFF);
    cipher.EncryptBlocks(f, f, 16); // the initial vector
    QByteArray out = data;
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    qsizetype at = 0;
    for (; at + 16 <= out.size(); at += 16) {
        uint8_t block[16];
        for (int i = 0; i < 16; ++i) {
            block[i] = bytes[at + i] ^ f[i];
        }
        cipher.EncryptBlocks(block, block, 16);
        for (int i = 0; i < 16; ++i) {
            bytes[at + i] = block[i];
            f[i] ^= block[i];
        }
    }
    if (at < out.size()) {
        uint8_t t[16];
        cipher.EncryptBlocks(f, t, 16);
        for (int i = 0; at + i < out.size(); ++i) {
            bytes[at + i] ^= t[i];
        }
    }
    return out;
}

} // namespace packagetest
