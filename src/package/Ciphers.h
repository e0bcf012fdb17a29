#pragma once

#include "package/Twofish.h"

#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <memory>

// Cipher ids of the package container. Every id from 1 to 4 selects Twofish.
enum class TEncryptionMethod : uint8_t {
    tetNone = 0,
    tetDES = 1,
    tetBlowfish = 2,
    tetTwoFish = 3,
    tetRijndael = 4,
};

// A stream cipher: transforms a source, from its current position to its end, into a destination.
class TBaseCipher {
public:
    TBaseCipher() = default;
    TBaseCipher(const TBaseCipher&) = delete;
    TBaseCipher& operator=(const TBaseCipher&) = delete;
    virtual ~TBaseCipher() = default;

    virtual void EncryptStream(QIODevice& source, QIODevice& destination) = 0;
    virtual void DecryptStream(QIODevice& source, QIODevice& destination) = 0;
};

// Twofish in the package feedback mode. The initial vector is a block of 0xFF bytes encrypted
// once with the key; with F starting at that vector, each full block P encrypts to
// C = E(P xor F) and then F becomes C xor F. A last partial block is xored with E(F). There is no
// padding: output is exactly as long as input.
class TDECCipher : public TBaseCipher {
public:
    // Keys the cipher with the bytes of a key text (see KeyBytesFromText), zero-padded to 16, 24
    // or 32 bytes.
    explicit TDECCipher(const QByteArray& keyText);

    void EncryptStream(QIODevice& source, QIODevice& destination) override;
    void DecryptStream(QIODevice& source, QIODevice& destination) override;

    // The same transforms over a buffer, in place; each call starts from the initial vector.
    void EncryptBuffer(uint8_t* data, size_t size) const;
    void DecryptBuffer(uint8_t* data, size_t size) const;
    void EncryptBuffer(QByteArray& data) const;
    void DecryptBuffer(QByteArray& data) const;

private:
    class Feedback;
    std::unique_ptr<TTwofish> m_cipher;
    uint8_t m_iv[TTwofish::kBlockSize]{};
};

// Decodes a key text of hexadecimal digits (either case) pairwise, high digit first; an odd last
// digit is dropped and at most 32 bytes are used. Throws std::invalid_argument for other
// characters.
QByteArray KeyBytesFromText(const QByteArray& keyText);

// The key bytes padded with zeros to 16 bytes (up to 16), 24 (17 to 24) or 32 (more).
QByteArray PadTwofishKey(const QByteArray& key);

// The cipher for a container's cipher id, or null for an id outside 1 to 4.
std::unique_ptr<TDECCipher> CreateCipher(uint8_t cipherId, const QByteArray& keyText);
