/*
 * Encrypts and decrypts buffers and streams with Twofish in a feedback mode, and turns hexadecimal
 * key text into key bytes. The constructor keys the cipher and derives the initial vector, which
 * later calls only read. Each transform creates its own Feedback, which carries the register from
 * block to block. The stream functions pass one Feedback through all their chunks, so each chunk
 * but the last must consist of whole blocks.
 */
#include "Ciphers.h"

#include "package/PackageErrors.h"
#include "support/StringUtils.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kBlock = TTwofish::kBlockSize;
constexpr size_t kMaxKeyBytes = 32;
// Streams are read in pieces of this size; a multiple of the block size, so the result is the
// same as one pass over the whole data.
constexpr qint64 kStreamChunk = qint64{64} * 1024;
// Blocks decrypted per batch call.
constexpr size_t kBatch = 4096;

// dst ^= src over one block.
inline void XorBlock(uint8_t* dst, const uint8_t* src) {
    // Two 64-bit words make up one 16-byte block; copying with memcpy lets the byte pointers have
    // any alignment.
    uint64_t a[2];
    uint64_t b[2];
    std::memcpy(a, dst, kBlock);
    std::memcpy(b, src, kBlock);
    a[0] ^= b[0];
    a[1] ^= b[1];
    std::memcpy(dst, a, kBlock);
}

// Reads up to size bytes, fewer only at the end of the device.
qint64 ReadFull(QIODevice& device, char* data, qint64 size) {
    qint64 total = 0;
    while (total < size) {
        // A short read is topped up, because the stream loops take a chunk that is not full for
        // the last one, and a partial block in mid-stream would spoil all that follows.
        const qint64 n = device.read(data + total, size - total);
        if (n < 0) {
            throw EPackageError(QStringLiteral("Stream error: ") + device.errorString());
        }
        // Zero bytes mean the end for a file or buffer, where waiting returns false at once;
        // another device may still deliver data, so the wait has no time limit.
        if (n == 0 && !device.waitForReadyRead(-1)) {
            break;
        }
        total += n;
    }
    return total;
}

void WriteAll(QIODevice& device, const char* data, qint64 size) {
    if (device.write(data, size) != size) {
        throw EPackageError(QStringLiteral("Stream error: ") + device.errorString());
    }
}

} // namespace

// The feedback register running over one stream.
class TDECCipher::Feedback {
public:
    explicit Feedback(const TDECCipher& owner) : m_cipher(*owner.m_cipher) {
        std::memcpy(m_f.data(), owner.m_iv, kBlock);
    }

    // Full blocks first; a partial block may only come last.
    void Encrypt(uint8_t* data, size_t size) {
        // With 37 bytes, full is 32, and the remaining 5 go to Tail.
        const size_t full = size - size % kBlock;
        for (size_t at = 0; at < full; at += kBlock) {
            uint8_t* block = data + at;
            XorBlock(block, m_f.data());
            m_cipher.EncryptBlocks(block, block, kBlock);
            // The block now holds the cipher text, so the register becomes cipher text xor old
            // register, ready for the next block.
            XorBlock(m_f.data(), block);
        }
        Tail(data + full, size - full);
    }

    void Decrypt(uint8_t* data, size_t size) {
        const size_t full = size - size % kBlock;
        // Keeps the cipher text of a batch, since decrypting in place overwrites it before the
        // register needs it.
        std::array<uint8_t, kBatch> cipherText{};
        for (size_t at = 0; at < full; at += kBatch) {
            // kBatch is applied as a number of bytes here: 10000 bytes of full blocks go through
            // as 4096, 4096 and 1808.
            const size_t n = std::min(kBatch, full - at);
            uint8_t* piece = data + at;
            std::memcpy(cipherText.data(), piece, n);
            // Block decryption itself does not depend on the register, so a whole batch can be
            // done in one call; only the xor steps below must run in order.
            m_cipher.DecryptBlocks(piece, piece, n);
            for (size_t i = 0; i < n; i += kBlock) {
                // The register is used for this block before the next line moves it on; swapping
                // the two lines would give wrong plain text.
                XorBlock(piece + i, m_f.data());
                XorBlock(m_f.data(), cipherText.data() + i);
            }
        }
        Tail(data + full, size - full);
    }

private:
    // Serves both directions, because xor with the same encrypted register undoes itself. The
    // register is not moved on, so no more data may follow a partial block.
    void Tail(uint8_t* data, size_t size) {
        if (size == 0) {
            return;
        }
        std::array<uint8_t, kBlock> t{};
        m_cipher.EncryptBlocks(m_f.data(), t.data(), kBlock);
        for (size_t i = 0; i < size; ++i) {
            data[i] ^= t[i];
        }
    }

    const TTwofish& m_cipher;
    std::array<uint8_t, kBlock> m_f{};
};

QByteArray KeyBytesFromText(const QByteArray& keyText) {
    QByteArray key;
    // Needs two digits per step, so 63 digits give 31 bytes and the last digit is left out.
    for (qsizetype i = 0; i + 1 < keyText.size() && static_cast<size_t>(key.size()) < kMaxKeyBytes;
         i += 2) {
        const int high = HexDigitValue(static_cast<unsigned char>(keyText[i]));
        const int low = HexDigitValue(static_cast<unsigned char>(keyText[i + 1]));
        if (high < 0 || low < 0) {
            throw std::invalid_argument("The key text must consist of hexadecimal digits");
        }
        // The digits "1F" give 1 * 16 + 15 = 31.
        key.append(static_cast<char>(high * 16 + low));
    }
    return key;
}

QByteArray PadTwofishKey(const QByteArray& key) {
    // Rounds up to the next Twofish key size, so a key of 31 bytes becomes 32 with one zero byte
    // added.
    const qsizetype size = key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32;
    QByteArray padded = key.left(size);
    padded.append(size - padded.size(), '\0');
    return padded;
}

TDECCipher::TDECCipher(const QByteArray& keyText)
    : m_cipher(std::make_unique<TTwofish>(PadTwofishKey(KeyBytesFromText(keyText)))) {
    // The cipher is already keyed by the initializer list, so it can encrypt its own initial
    // vector in place.
    std::memset(m_iv, 0xFF, kBlock);
    m_cipher->EncryptBlocks(m_iv, m_iv, kBlock);
}

void TDECCipher::EncryptBuffer(uint8_t* data, size_t size) const {
    Feedback(*this).Encrypt(data, size);
}

void TDECCipher::DecryptBuffer(uint8_t* data, size_t size) const {
    Feedback(*this).Decrypt(data, size);
}

void TDECCipher::EncryptBuffer(QByteArray& data) const {
    // The non-const data() detaches a shared array first, so other copies of it keep their bytes.
    EncryptBuffer(reinterpret_cast<uint8_t*>(data.data()), static_cast<size_t>(data.size()));
}

void TDECCipher::DecryptBuffer(QByteArray& data) const {
    DecryptBuffer(reinterpret_cast<uint8_t*>(data.data()), static_cast<size_t>(data.size()));
}

void TDECCipher::EncryptStream(QIODevice& source, QIODevice& destination) {
    Feedback feedback(*this);
    QByteArray chunk(kStreamChunk, Qt::Uninitialized);
    qint64 n = 0;
    do {
        // A source of 150000 bytes is read as 65536, 65536 and 18928. One of exactly 65536 needs a
        // second read of 0 bytes, which changes and writes nothing, to end the loop.
        n = ReadFull(source, chunk.data(), kStreamChunk);
        feedback.Encrypt(reinterpret_cast<uint8_t*>(chunk.data()), static_cast<size_t>(n));
        WriteAll(destination, chunk.constData(), n);
    } while (n == kStreamChunk);
}

void TDECCipher::DecryptStream(QIODevice& source, QIODevice& destination) {
    Feedback feedback(*this);
    QByteArray chunk(kStreamChunk, Qt::Uninitialized);
    qint64 n = 0;
    do {
        n = ReadFull(source, chunk.data(), kStreamChunk);
        feedback.Decrypt(reinterpret_cast<uint8_t*>(chunk.data()), static_cast<size_t>(n));
        // Chunks are written as they are decrypted, so an error later in the source leaves the
        // earlier part in the destination.
        WriteAll(destination, chunk.constData(), n);
    } while (n == kStreamChunk);
}

std::unique_ptr<TDECCipher> CreateCipher(uint8_t cipherId, const QByteArray& keyText) {
    // The id only decides between a cipher and null; ids 1 to 4 all lead to the same class.
    // Callers must handle null, and a key text with other characters still throws.
    if (cipherId < static_cast<uint8_t>(TEncryptionMethod::tetDES) ||
        cipherId > static_cast<uint8_t>(TEncryptionMethod::tetRijndael)) {
        return nullptr;
    }
    return std::make_unique<TDECCipher>(keyText);
}
