#pragma once

#include "package/Ciphers.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Protected package files: a "BINARYSTREAM" container with 32-bit little-endian flags (bit 0
// compressed, bit 1 encrypted), a cipher id when encrypted, and the payload. A compressed payload
// is a signed 32-bit original length followed by a zlib stream; an encrypted payload is the
// inner data in the TDECCipher feedback mode. Data without the magic is passed through as it is.

// The two texts the container reader fails with.
extern const char* const kInvalidResponseType;
extern const char* const kNoCipher;

class TEncryption {
public:
    // The cipher id Encrypt writes; reading takes the id from the file.
    TEncryptionMethod EncryptionMethod() const { return m_method; }
    void SetEncryptionMethod(TEncryptionMethod method) { m_method = method; }

    // Key texts of hexadecimal digits; empty means the built-in key text.
    QByteArray EncryptionSendKey() const { return m_sendKey; }
    void SetEncryptionSendKey(const QByteArray& key) { m_sendKey = key; }
    QByteArray EncryptionRecvKey() const { return m_recvKey; }
    void SetEncryptionRecvKey(const QByteArray& key) { m_recvKey = key; }

    bool UseCompression() const { return m_useCompression; }
    void SetUseCompression(bool on) { m_useCompression = on; }

    // Rewinds the source and writes it to the destination: unchanged when neither encryption nor
    // compression is chosen, as a container otherwise. An empty source writes nothing.
    void Encrypt(QIODevice& source, QIODevice& destination) const;

    // Reads a container (or plain data) from the source's current position and writes the
    // original bytes to the destination. Throws EPackageError for an unknown header or cipher id,
    // EZlibError for a compressed payload that does not inflate. The destination receives
    // nothing when it fails.
    void Decrypt(QIODevice& source, QIODevice& destination) const;

    // The same over byte arrays.
    QByteArray EncryptBytes(const QByteArray& source) const;
    QByteArray DecryptBytes(const QByteArray& source) const;

private:
    TEncryptionMethod m_method = TEncryptionMethod::tetNone;
    QByteArray m_sendKey;
    QByteArray m_recvKey;
    bool m_useCompression = false;
};

// Decrypt with the built-in key.
void DecryptPackageStream(QIODevice& source, QIODevice& destination);

// Rewinds the source and inflates it as one zlib stream into the destination. False, with the
// destination untouched, when it is not a complete zlib stream; never throws for bad data.
bool DecompressAll(QIODevice& source, QIODevice& destination);

// The reader of protected files: DecryptPackageStream, then, when asked, one more zlib layer over
// the whole result if it inflates; otherwise the decrypted bytes as they are.
void DecodeProtectedStream(QIODevice& source, QIODevice& destination, bool tryDecompress);

// The same over byte arrays, with a chosen key text (empty for the built-in key).
QByteArray DecodeProtectedBytes(const QByteArray& data, bool tryDecompress,
                                const QByteArray& keyText = {});

// Reads and decodes a protected file (extra decompression on). Throws EPackageError when the file
// cannot be read, and the errors of Decrypt.
QByteArray DecodeProtectedFile(const QString& path);
