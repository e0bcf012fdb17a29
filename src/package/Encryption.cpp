/*
 * Packs bytes into a container with optional compression and encryption, and unpacks them again.
 * Packing compresses first and encrypts second, so unpacking decrypts first; the length in front
 * of compressed data therefore lies inside the encrypted part. Packing follows the settings of the
 * object, while unpacking follows the flags and cipher id in the header and takes only the receive
 * key from the object. The device functions hold the whole data in memory and write only once the
 * result is complete.
 */
#include "Encryption.h"

#include "package/BuiltInKey.h"
#include "package/PackageErrors.h"
#include "package/ZlibStreams.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <limits>

const char* const kInvalidResponseType = "Invalid response type: Newer Brazil DataSnap Server?";
const char* const kNoCipher = "OK, who forgot to create the cipher?";

namespace {

const QByteArray kMagic = QByteArrayLiteral("BINARYSTREAM");
constexpr quint32 kFlagCompressed = 1;
constexpr quint32 kFlagEncrypted = 2;

QByteArray ReadAllFrom(QIODevice& device) {
    QByteArray data = device.readAll();
    // readAll returns what it got without reporting a failure, so a file is asked for its error
    // state; otherwise a file cut short by a read error would pass as complete.
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file != nullptr && file->error() != QFileDevice::NoError) {
        throw EPackageError(QStringLiteral("Stream read error: ") + file->errorString());
    }
    return data;
}

void WriteTo(QIODevice& device, const QByteArray& data) {
    if (device.write(data) != data.size()) {
        throw EPackageError(QStringLiteral("Stream write error: ") + device.errorString());
    }
}

void AppendUInt32(QByteArray& out, quint32 value) {
    // Fixes the byte order whatever the machine: 3 is written as the bytes 03 00 00 00.
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// A little-endian 32-bit number at `at`; throws when the data ends before it.
quint32 UInt32At(const QByteArray& data, qsizetype at) {
    // Written as a subtraction so that a position past the end gives a negative number and throws
    // too.
    if (data.size() - at < 4) {
        throw EPackageError(QStringLiteral("Stream read error"));
    }
    return qFromLittleEndian<quint32>(data.constData() + at);
}

QByteArray KeyOrBuiltIn(const QByteArray& key) {
    return key.isEmpty() ? BuiltInKeyText() : key;
}

} // namespace

QByteArray TEncryption::EncryptBytes(const QByteArray& source) const {
    if (source.isEmpty()) {
        return {};
    }
    const bool encrypt = m_method != TEncryptionMethod::tetNone;
    if (!encrypt && !m_useCompression) {
        return source;
    }
    quint32 flags = 0;
    flags |= m_useCompression ? kFlagCompressed : 0;
    flags |= encrypt ? kFlagEncrypted : 0;
    // The header stays readable: 12 bytes of magic, 4 of flags and, when encrypted, 4 of cipher
    // id, so the payload starts at byte 16 or 20.
    QByteArray out = kMagic;
    AppendUInt32(out, flags);
    if (encrypt) {
        AppendUInt32(out, static_cast<quint32>(m_method));
    }
    QByteArray inner;
    if (m_useCompression) {
        // The reader takes the length as a signed 32-bit number, so a larger source could not be
        // restored.
        if (source.size() > std::numeric_limits<qint32>::max()) {
            throw EPackageError(QStringLiteral("Data too large for a package"));
        }
        AppendUInt32(inner, static_cast<quint32>(source.size()));
        inner += ZCompress(source, 9);
    } else {
        inner = source;
    }
    if (encrypt) {
        // The enumerators other than tetNone are ids 1 to 4, for which CreateCipher returns a
        // cipher. The payload is encrypted in place and keeps its length.
        CreateCipher(static_cast<uint8_t>(m_method), KeyOrBuiltIn(m_sendKey))->EncryptBuffer(inner);
    }
    out += inner;
    return out;
}

QByteArray TEncryption::DecryptBytes(const QByteArray& source) const {
    if (!source.startsWith(kMagic)) {
        return source;
    }
    const quint32 flags = UInt32At(source, kMagic.size());
    // Any other bit is refused, as the layout after it would be unknown: flags 5 leave bit value 4
    // after masking and throw.
    if ((flags & ~(kFlagCompressed | kFlagEncrypted)) != 0) {
        throw EPackageError(QString::fromLatin1(kInvalidResponseType));
    }
    qsizetype at = kMagic.size() + 4;
    uint8_t cipherId = 0;
    if ((flags & kFlagEncrypted) != 0) {
        // Only the low byte counts as the id, though the field takes up 4 bytes.
        cipherId = static_cast<uint8_t>(UInt32At(source, at) & 0xFF);
        at += 4;
    }
    // A header with nothing after it gives an empty result, before a cipher is made or a length is
    // read.
    if (at >= source.size()) {
        return {};
    }
    QByteArray inner = source.mid(at);
    if (cipherId != 0) {
        const auto cipher = CreateCipher(cipherId, KeyOrBuiltIn(m_recvKey));
        if (!cipher) {
            throw EPackageError(QString::fromLatin1(kNoCipher));
        }
        cipher->DecryptBuffer(inner);
    }
    if ((flags & kFlagCompressed) == 0) {
        return inner;
    }
    // Must come after decryption, which uncovers the length. UInt32At throws when fewer than 4
    // bytes are left, so the size passed on below cannot become negative.
    const auto length = static_cast<qint32>(UInt32At(inner, 0));
    return ZInflateExact(inner.constData() + 4, inner.size() - 4, length);
}

void TEncryption::Encrypt(QIODevice& source, QIODevice& destination) const {
    // A sequential device cannot seek, so it is read from where it stands.
    if (!source.isSequential()) {
        source.seek(0);
    }
    WriteTo(destination, EncryptBytes(ReadAllFrom(source)));
}

void TEncryption::Decrypt(QIODevice& source, QIODevice& destination) const {
    // DecryptBytes runs to its end or throws before WriteTo is called, which keeps the destination
    // untouched on failure.
    WriteTo(destination, DecryptBytes(ReadAllFrom(source)));
}

void DecryptPackageStream(QIODevice& source, QIODevice& destination) {
    // No receive key is set, so KeyOrBuiltIn falls back to the built-in key text.
    TEncryption encryption;
    encryption.SetEncryptionMethod(TEncryptionMethod::tetTwoFish);
    encryption.Decrypt(source, destination);
}

bool DecompressAll(QIODevice& source, QIODevice& destination) {
    if (!source.isSequential()) {
        source.seek(0);
    }
    // Inflates into a local array first, so that a stream that breaks off halfway leaves nothing
    // in the destination.
    QByteArray out;
    if (!ZInflateAll(source.readAll(), out)) {
        return false;
    }
    WriteTo(destination, out);
    return true;
}

QByteArray DecodeProtectedBytes(const QByteArray& data, bool tryDecompress,
                                const QByteArray& keyText) {
    TEncryption encryption;
    encryption.SetEncryptionMethod(TEncryptionMethod::tetTwoFish);
    encryption.SetEncryptionRecvKey(keyText);
    QByteArray decrypted = encryption.DecryptBytes(data);
    QByteArray inflated;
    // Failing to inflate is no error here: the decrypted bytes are returned instead. As data
    // without the magic passes through DecryptBytes unchanged, a bare zlib stream also comes out
    // inflated.
    if (tryDecompress && ZInflateAll(decrypted, inflated)) {
        return inflated;
    }
    return decrypted;
}

void DecodeProtectedStream(QIODevice& source, QIODevice& destination, bool tryDecompress) {
    WriteTo(destination, DecodeProtectedBytes(ReadAllFrom(source), tryDecompress));
}

QByteArray DecodeProtectedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EPackageError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    // ReadAllFrom checks the file's error state, so a read that fails midway throws before any
    // decoding.
    return DecodeProtectedBytes(ReadAllFrom(file), true);
}
