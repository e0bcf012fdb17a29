/*
 * Checks the package ciphers at three levels: the Twofish block cipher against known vectors, the
 * key text handling that turns hex digits into key bytes, and the feedback mode over buffers and
 * streams. The mode is compared with ReferenceEncrypt, which builds it from single blocks, so an
 * error shared by encryption and decryption still shows. Pattern supplies the plaintext, and the
 * built-in key text is pinned to 63 digits because the reference key is cut from it.
 */
#include "package/Ciphers.h"
#include "PackageTestUtil.h"
#include "package/BuiltInKey.h"

#include <QBuffer>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace packagetest;

namespace {

// Fills the buffer with repeatable bytes: 7, 138, 13 and so on. The factor 131 is odd, so 256
// bytes pass before the sequence repeats, and neighbouring 16-byte blocks differ.
QByteArray Pattern(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    }
    return data;
}

} // namespace

// Published Twofish test vectors (plaintext of zero bytes).
TEST(Twofish, PublishedVectors) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000",
         "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A",
         "D491DB16E7B1C39E86CB086B789F5419"},
        {"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
         "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "EFA71F788965BD4453F860178FC19101"},
        {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
         "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"},
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "00000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
    };
    for (const Vector& v : vectors) {
        const TTwofish cipher(QByteArray::fromHex(v.key));
        QByteArray block = QByteArray::fromHex(v.plain);
        auto* bytes = reinterpret_cast<uint8_t*>(block.data());
        cipher.EncryptBlocks(bytes, bytes, 16);
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(v.cipher)) << v.key;
        // Works in place on the output of the encryption above, so both directions must be right
        // for the plaintext to come back.
        cipher.DecryptBlocks(bytes, bytes, 16);
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(v.plain)) << v.key;
    }
    EXPECT_THROW(TTwofish(QByteArray(20, '\0')), std::invalid_argument);
}

TEST(PackageCipher, KeyTextLengths) {
    const QByteArray digits =
        "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF0123";
    struct Case {
        int digits;
        int keyBytes;
        int twofishKey;
    };
    // Two digits make a byte, an odd last digit is dropped, and bytes past 32 are cut: 68 digits
    // give 32 bytes, 63 give 31. The key is then filled with zero bytes to the next size of 16, 24
    // or 32, so 17 bytes become 24, and a single digit leaves 16 zero bytes.
    for (const Case c : {Case{68, 32, 32}, Case{64, 32, 32}, Case{63, 31, 32}, Case{62, 31, 32},
                         Case{48, 24, 24}, Case{34, 17, 24}, Case{20, 10, 16}, Case{1, 0, 16}}) {
        const QByteArray text = digits.left(c.digits);
        const QByteArray key = KeyBytesFromText(text);
        EXPECT_EQ(key.size(), c.keyBytes) << c.digits;
        EXPECT_EQ(key, QByteArray::fromHex(text.left(c.keyBytes * qsizetype{2}))) << c.digits;
        QByteArray padded = key;
        padded.append(c.twofishKey - key.size(), '\0');
        EXPECT_EQ(PadTwofishKey(key), padded);

        // The cipher keyed by the text encrypts exactly like the mode keyed by the padded bytes.
        const QByteArray data = Pattern(40);
        QByteArray encrypted = data;
        TDECCipher(text).EncryptBuffer(encrypted);
        EXPECT_EQ(encrypted, ReferenceEncrypt(data, padded)) << c.digits;
    }
    EXPECT_EQ(KeyBytesFromText("abcdef"), KeyBytesFromText("ABCDEF"));
    EXPECT_THROW(KeyBytesFromText("12XY"), std::invalid_argument);
}

TEST(PackageCipher, SixteenAndSeventeenBytes) {
    const QByteArray key = QByteArray::fromHex(BuiltInKeyText().left(62)) + QByteArray(1, '\0');
    // Sizes around the 16-byte block: only a tail, exactly one block, one byte over; 4101 is 256
    // blocks and a 5-byte tail.
    for (const qsizetype size : {1, 15, 16, 17, 31, 32, 33, 4096 + 5}) {
        const QByteArray data = Pattern(size);
        QByteArray buffer = data;
        const TDECCipher cipher(BuiltInKeyText());
        cipher.EncryptBuffer(buffer);
        EXPECT_EQ(buffer, ReferenceEncrypt(data, key)) << size;
        cipher.DecryptBuffer(buffer);
        EXPECT_EQ(buffer, data) << size;
    }
}

TEST(PackageCipher, StreamsMatchBuffersAcrossChunks) {
    // 196625 bytes are 12289 whole blocks and one byte, so the feedback has to carry on through
    // the stream and the tail must be handled at its end alone.
    const QByteArray data = Pattern(3 * 64 * 1024 + 17);
    TDECCipher cipher("00112233445566778899AABBCCDDEEFF");
    QByteArray expected = data;
    cipher.EncryptBuffer(expected);

    QByteArray source = data;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    in.seek(0);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    cipher.EncryptStream(in, out);
    EXPECT_EQ(out.data(), expected);

    QByteArray encrypted = out.data();
    QBuffer back(&encrypted);
    back.open(QIODevice::ReadOnly);
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    cipher.DecryptStream(back, plain);
    EXPECT_EQ(plain.data(), data);
}

TEST(PackageCipher, CipherTableAndBuiltInKey) {
    EXPECT_EQ(CreateCipher(0, {}), nullptr);
    EXPECT_EQ(CreateCipher(5, {}), nullptr);
    const QByteArray data = Pattern(50);
    QByteArray byThree = data;
    // Two key bytes, filled up to 16. Ids 1, 2 and 4 must give the same bytes as id 3.
    CreateCipher(3, "0011")->EncryptBuffer(byThree);
    for (uint8_t id : {1, 2, 4}) {
        QByteArray other = data;
        CreateCipher(id, "0011")->EncryptBuffer(other);
        EXPECT_EQ(other, byThree) << int(id);
    }
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{63}$").match(BuiltInKeyText()).hasMatch());
}
