/*
 * Wraps nettle's Twofish: the constructor expands the key once into a heap-held Context, and both
 * block methods only read that schedule. Context cannot be copied, so no second schedule escapes
 * the clearing in its destructor.
 */
#include "Twofish.h"

#include <cstring>
#include <nettle/twofish.h>
#include <stdexcept>

// The key schedule is secret material; it is cleared before its memory goes back.
struct TTwofish::Context {
    twofish_ctx ctx{};
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() { explicit_bzero(&ctx, sizeof ctx); }
};

TTwofish::TTwofish(const QByteArray& key) : m_ctx(std::make_unique<Context>()) {
    const auto size = static_cast<size_t>(key.size());
    if (size != TWOFISH128_KEY_SIZE && size != TWOFISH192_KEY_SIZE && size != TWOFISH256_KEY_SIZE) {
        throw std::invalid_argument("Twofish key must be 16, 24 or 32 bytes long");
    }
    twofish_set_key(&m_ctx->ctx, size, reinterpret_cast<const uint8_t*>(key.constData()));
}

// Defined here because unique_ptr needs the complete Context to delete it.
TTwofish::~TTwofish() = default;

void TTwofish::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) const {
    // nettle takes the destination before the source, the reverse of this method's order.
    twofish_encrypt(&m_ctx->ctx, length, out, in);
}

void TTwofish::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) const {
    twofish_decrypt(&m_ctx->ctx, length, out, in);
}
