// Protected package files: the container reader with its extra zlib layer, and a round trip of
// the input through every container form.
#include "FuzzCheck.h"
#include "package/Encryption.h"
#include "support/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzBytes(data, size);
    try {
        DecodeProtectedBytes(bytes, true);
    } catch (const TError&) {
        // Refused with a message: what a bad file must give.
    }
    try {
        TEncryption plain;
        plain.DecryptBytes(bytes);
    } catch (const TError&) {
    }

    if (size > 0 && size < 4096) {
        TEncryption writer;
        writer.SetUseCompression((data[0] & 1) != 0);
        writer.SetEncryptionMethod(static_cast<TEncryptionMethod>(data[0] % 5));
        const QByteArray packed = writer.EncryptBytes(bytes);
        TEncryption reader;
        FUZZ_CHECK(reader.DecryptBytes(packed) == bytes);
    }
    return 0;
}
