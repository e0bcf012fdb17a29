#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

// The Twofish block function (128-bit blocks; 128-, 192- or 256-bit keys). Feedback modes are
// built on top of it elsewhere.
class TTwofish {
public:
    static constexpr size_t kBlockSize = 16;

    // The key must be 16, 24 or 32 bytes long; throws std::invalid_argument otherwise.
    explicit TTwofish(const QByteArray& key);
    ~TTwofish();

    TTwofish(const TTwofish&) = delete;
    TTwofish& operator=(const TTwofish&) = delete;

    // Encrypts or decrypts whole blocks independently; length is a multiple of kBlockSize.
    // Input and output may be the same buffer.
    void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) const;
    void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) const;

private:
    struct Context;
    std::unique_ptr<Context> m_ctx;
};
