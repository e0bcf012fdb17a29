/*
 * Checks reading and writing of package files: an optional BINARYSTREAM header with flags and
 * perhaps a cipher id, then a payload that may be compressed, encrypted or both, with a possible
 * further zlib layer around the document. The reader tests feed in files put together by the
 * helpers from PackageTestUtil.h, while the writer tests decode what the writer made or compare it
 * with such a file. Expected encryption comes from ReferenceEncrypt with the built-in key, so
 * reader and writer cannot hide a shared mistake there.
 */
#include "PackageTestUtil.h"
#include "package/BuiltInKey.h"
#include "package/Ciphers.h"
#include "package/Encryption.h"
#include "package/PackageErrors.h"
#include "package/PackageWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace packagetest;

namespace {

const QByteArray kDocument = "<?xml version=\"1.0\"?>\n<Formats><Format Name=\"MP4\"/></Formats>\n";

// The built-in key as the cipher uses it: 31 bytes padded to 32.
QByteArray BuiltInKey() {
    // Of the 63 digits only 62 make whole bytes; the last one is dropped, as the cipher does.
    return QByteArray::fromHex(BuiltInKeyText().left(62)) + '\0';
}

QByteArray Encrypted(const QByteArray& inner) {
    return ReferenceEncrypt(inner, BuiltInKey());
}

// Decodes as the catalogue and the product information do.
QByteArray Decode(const QByteArray& file) {
    QByteArray source = file;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    DecodeProtectedStream(in, out, true);
    return out.data();
}

// One input file and its outcome. A null error means the file must decode to the document; an
// empty string accepts any message but demands an EZlibError; other text must start the message.
struct DecodeCase {
    const char* name;
    QByteArray file;
    QByteArray document; // expected result when no error
    const char* error;   // expected message start, or null
};

} // namespace

TEST(PackageReader, ContainerForms) {
    const QByteArray sixteen = "0123456789abcdef";
    const QByteArray seventeen = "0123456789abcdefg";
    QByteArray corrupt = Compressed(kDocument);
    // XOR with 0x55 changes the byte whatever it was. The middle lies beyond the 4-byte length, so
    // the damage is in the zlib stream itself.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    QByteArray corruptOuter = Zlib(kDocument);
    corruptOuter[corruptOuter.size() / 2] =
        static_cast<char>(corruptOuter[corruptOuter.size() / 2] ^ 0x55);

    // Flag bit 0 means compressed and bit 1 encrypted; the cipher id follows the flags only when
    // bit 1 is set, and values with other bits, such as 4, are refused. Of the id just the low
    // byte counts, so 0x0103 selects cipher 3. A header with nothing after it gives an empty
    // document even with id 5, which fails once there is a payload. Damage is treated by layer: a
    // broken zlib stream directly inside the container throws, whereas a broken outer one is
    // handed on as it is.
    const DecodeCase cases[] = {
        {"plain XML", kDocument, kDocument, nullptr},
        {"empty file", {}, {}, nullptr},
        {"shorter than the magic", "BINARY", "BINARY", nullptr},
        {"flags 0", Header(0) + kDocument, kDocument, nullptr},
        {"flags 1 without cipher id", Header(1) + Compressed(kDocument), kDocument, nullptr},
        {"flags 1, bytes after the zlib stream", Header(1) + Compressed(kDocument) + "tail",
         kDocument, nullptr},
        {"flags 3, id 3", Header(3, 3) + Encrypted(Compressed(kDocument)), kDocument, nullptr},
        {"flags 3, id 2", Header(3, 2) + Encrypted(Compressed(kDocument)), kDocument, nullptr},
        {"flags 3, id 1", Header(3, 1) + Encrypted(Compressed(kDocument)), kDocument, nullptr},
        {"flags 3, id 4", Header(3, 4) + Encrypted(Compressed(kDocument)), kDocument, nullptr},
        {"only the low byte of the id", Header(2, 0x0103) + Encrypted(kDocument), kDocument,
         nullptr},
        {"flags 2, id 0: not encrypted", Header(2, 0) + kDocument, kDocument, nullptr},
        {"16-byte payload", Header(2, 3) + Encrypted(sixteen), sixteen, nullptr},
        {"17-byte payload", Header(2, 3) + Encrypted(seventeen), seventeen, nullptr},
        {"header without payload", Header(3, 5), {}, nullptr},
        {"id 5", Header(2, 5) + Encrypted(kDocument), {}, kNoCipher},
        {"id 255", Header(3, 255) + Encrypted(kDocument), {}, kNoCipher},
        {"flags 4", Header(4) + kDocument, {}, kInvalidResponseType},
        {"flags with a high bit", Header(0x80000001) + kDocument, {}, kInvalidResponseType},
        {"magic without flags", "BINARYSTREAM", {}, "Stream read error"},
        {"corrupt inner zlib", Header(1) + corrupt, {}, ""},
        {"inner data that is not zlib", Header(1) + UInt32(5) + "hello", {}, ""},
        {"negative length", Header(1) + UInt32(0xFFFFFFFF) + Zlib(kDocument), {}, ""},
        {"length beyond the stream",
         Header(1) + UInt32(kDocument.size() + 10) + Zlib(kDocument),
         {},
         ""},
        {"outer zlib layer", Zlib(kDocument), kDocument, nullptr},
        {"outer zlib in an encrypted container",
         Header(3, 3) + Encrypted(Compressed(Zlib(kDocument))), kDocument, nullptr},
        {"corrupt outer zlib passed on undecoded", Header(2, 3) + Encrypted(corruptOuter),
         corruptOuter, nullptr},
        {"truncated outer zlib passed on undecoded", Zlib(kDocument).left(20),
         Zlib(kDocument).left(20), nullptr},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error == nullptr) {
            EXPECT_EQ(Decode(c.file), c.document);
            continue;
        }
        try {
            Decode(c.file);
            ADD_FAILURE() << "no error";
        } catch (const EPackageError& error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.error))) << error.what();
            // The check above passes for any message when the expected start is empty, so the
            // exception type decides here.
            if (*c.error == '\0') {
                EXPECT_NE(dynamic_cast<const EZlibError*>(&error), nullptr) << error.what();
            }
        }
    }
}

TEST(PackageReader, DecryptReadsFromTheCurrentPositionAndFailsWithoutOutput) {
    QByteArray source = "prefix" + Header(1) + Compressed(kDocument);
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    // Six bytes are the length of the prefix; Decrypt has to start at the magic and append after
    // the text already written to the output.
    in.seek(6);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    out.write("kept:");
    TEncryption().Decrypt(in, out);
    EXPECT_EQ(out.data(), "kept:" + kDocument);

    QByteArray bad = Header(2, 9) + kDocument;
    QBuffer badIn(&bad);
    badIn.open(QIODevice::ReadOnly);
    QBuffer badOut;
    badOut.open(QIODevice::WriteOnly);
    EXPECT_THROW(DecryptPackageStream(badIn, badOut), EPackageError);
    // The unknown id must be found before the first byte is written, so that a caller is left with
    // an untouched output.
    EXPECT_TRUE(badOut.data().isEmpty());
}

TEST(PackageReader, WrongKeyFailsInTheZlibLayer) {
    const QByteArray file = Header(3, 3) + Encrypted(Compressed(kDocument));
    TEncryption encryption;
    encryption.SetEncryptionRecvKey("00112233445566778899AABBCCDDEEFF");
    // The wrong key turns the length and the zlib stream into noise, and only the decompression
    // can notice; the cipher has no check of its own.
    EXPECT_THROW(encryption.DecryptBytes(file), EZlibError);
    // Without compression inside, a wrong key only yields other bytes.
    const QByteArray plainInside = Header(2, 3) + Encrypted(kDocument);
    const QByteArray wrong = encryption.DecryptBytes(plainInside);
    EXPECT_EQ(wrong.size(), kDocument.size());
    EXPECT_NE(wrong, kDocument);
}

TEST(PackageReader, DecompressAllReportsFailureWithoutOutput) {
    QByteArray good = Zlib(kDocument);
    QBuffer goodIn(&good);
    goodIn.open(QIODevice::ReadOnly);
    goodIn.seek(good.size()); // it rewinds
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(DecompressAll(goodIn, out));
    EXPECT_EQ(out.data(), kDocument);

    // Not zlib at all, empty, and cut off after 10 bytes: each returns false instead of throwing,
    // and no partial result reaches the output.
    for (QByteArray bad : {QByteArray(kDocument), QByteArray(), Zlib(kDocument).left(10)}) {
        QBuffer badIn(&bad);
        badIn.open(QIODevice::ReadOnly);
        QBuffer badOut;
        badOut.open(QIODevice::WriteOnly);
        EXPECT_FALSE(DecompressAll(badIn, badOut));
        EXPECT_TRUE(badOut.data().isEmpty());
    }
}

TEST(PackageReader, MissingFileIsAnError) {
    EXPECT_THROW(DecodeProtectedFile("/nonexistent/reg.enc"), EPackageError);
}

TEST(PackageWriter, EveryModeRoundTrips) {
    // A document large enough for several blocks and a partial last one.
    QByteArray document = kDocument.repeated(37);
    // 62 bytes 37 times plus these 12 make 2306: 144 whole blocks and a tail of 2.
    document += "<!-- end -->";
    // 36 digits are 18 bytes, filled to a 24-byte key; lower case is accepted too.
    const QByteArray customKey = "00112233445566778899aabbccddeeff0011";
    for (const bool container : {false, true}) {
        for (const bool compress : {false, true}) {
            for (uint8_t id = 0; id <= 4; ++id) {
                for (const QByteArray& key : {QByteArray(), customKey}) {
                    for (const bool outer : {false, true}) {
                        TPackageOptions options;
                        options.Container = container;
                        options.Compress = compress;
                        options.CipherId = id;
                        options.KeyText = key;
                        options.OuterZlib = outer;
                        SCOPED_TRACE(testing::Message() << "container " << container << " compress "
                                                        << compress << " id " << int(id) << " key "
                                                        << key.constData() << " outer " << outer);
                        const QByteArray file = WritePackage(document, options);
                        EXPECT_EQ(DecodeProtectedBytes(file, true, key), document);

                        // Compression or a cipher forces the container even when the option is
                        // off. The file starts with the magic also when the outer layer is on,
                        // which shows that this zlib layer lies inside the container, around the
                        // document.
                        const bool isContainer = container || compress || id != 0;
                        EXPECT_EQ(file.startsWith("BINARYSTREAM"), isContainer);
                        if (isContainer) {
                            const quint32 flags = (compress ? 1 : 0) | (id != 0 ? 2 : 0);
                            EXPECT_EQ(file.mid(12, 4), UInt32(flags));
                            if (id != 0) {
                                EXPECT_EQ(file.mid(16, 4), UInt32(id));
                            }
                        } else if (!outer) {
                            EXPECT_EQ(file, document);
                        }
                    }
                }
            }
        }
    }
    // An empty document yields an empty file, without even a header, although compression and
    // cipher 3 are asked for.
    EXPECT_TRUE(WritePackage({}, TPackageOptions{true, true, 3, {}, false}).isEmpty());
    EXPECT_THROW(WritePackage(document, TPackageOptions{true, false, 5, {}, false}),
                 std::invalid_argument);
    EXPECT_THROW(WritePackage(document, TPackageOptions{true, false, 3, "XYZ", false}),
                 std::invalid_argument);
}

TEST(PackageWriter, EncryptRewindsTheSourceAndMatchesTheFormat) {
    QByteArray source = kDocument;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    // Left at the end on purpose: without a rewind Encrypt would find nothing to read.
    in.seek(source.size());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TEncryption encryption;
    encryption.SetEncryptionMethod(TEncryptionMethod::tetTwoFish);
    encryption.SetUseCompression(true);
    encryption.Encrypt(in, out);
    // Length, zlib stream at level 9, encrypted with the built-in key: byte for byte.
    EXPECT_EQ(out.data(), Header(3, 3) + Encrypted(Compressed(kDocument)));
}

TEST(PackageWriter, WritesFilesAtomically) {
    QTemporaryDir dir;
    const QString path = dir.filePath("reg.enc");
    WritePackageFile(path, kDocument, TPackageOptions{false, true, 3, {}, false});
    EXPECT_EQ(DecodeProtectedFile(path), kDocument);
    // The parent directory does not exist, and the writer must report that rather than create it.
    EXPECT_THROW(WritePackageFile(dir.filePath("missing/reg.enc"), kDocument, {}), EPackageError);
}
