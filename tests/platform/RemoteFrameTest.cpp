/*
 * Checks the wire format of commands and replies, with every number in little-endian order. A
 * frame is a four-byte id, a four-byte byte count and UTF-16 text; a reply is a single four-byte
 * code. Bytes go into TRemoteFrameDecoder with Feed() in pieces of any size, and Next() hands out
 * a frame once it can be judged. A bad payload costs only its own frame, while a count over the
 * limit breaks the decoder for good.
 */
#include "platform/RemoteFrame.h"

#include "TestMedia.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray U32(quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// A frame written by hand: id, byte count, then the payload bytes as given.
QByteArray RawFrame(quint32 id, quint32 count, const QByteArray& payload) {
    return U32(id) + U32(count) + payload;
}

// Takes single code units, so that lone surrogates and NULs can be placed at will.
QByteArray Utf16Le(std::initializer_list<char16_t> units) {
    QByteArray bytes;
    for (const char16_t unit : units) {
        char pair[2];
        qToLittleEndian(quint16(unit), pair);
        bytes.append(pair, 2);
    }
    return bytes;
}

} // namespace

TEST(RemoteFrame, FramesFedOneByteAtATimeArriveWhole) {
    // 300 characters, a surrogate pair among them: 600 bytes on the wire.
    QString longText(298, QLatin1Char('x'));
    // One character outside the basic plane, stored as the two units D83C DFAC; 298 + 2 makes the
    // 300.
    longText.insert(100, QString::fromUtf8("\xF0\x9F\x8E\xAC"));
    ASSERT_EQ(longText.size(), 300);
    const auto first = EncodeRemoteFrame(2, longText);
    const auto second = EncodeRemoteFrame(3, QStringLiteral(" "));
    ASSERT_TRUE(first && second);
    // Bytes 4 to 7 hold the count, in bytes and not in characters.
    EXPECT_EQ(first->mid(4, 4), U32(600));
    EXPECT_EQ(first->size(), 8 + 600);

    TRemoteFrameDecoder decoder;
    QList<TDecodedFrame> frames;
    const QByteArray stream = *first + *second;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        decoder.Feed(stream.mid(i, 1));
        while (auto frame = decoder.Next()) {
            frames.append(*frame);
        }
        // Each frame comes with its last byte, not before.
        const qsizetype fed = i + 1;
        // The first frame is 608 bytes and the second 10, so the count must be 0 up to byte 607, 1
        // from 608 to 617 and 2 at byte 618.
        ASSERT_EQ(frames.size(), int(fed >= first->size()) + int(fed == stream.size()));
    }
    ASSERT_EQ(frames.size(), 2);
    EXPECT_FALSE(frames[0].Refused());
    EXPECT_EQ(frames[0].Id, 2u);
    EXPECT_EQ(frames[0].Text, longText);
    EXPECT_EQ(frames[1].Id, 3u);
    EXPECT_EQ(frames[1].Text, QStringLiteral(" "));
}

TEST(RemoteFrame, PayloadsAreCheckedAndABadOneLeavesTheStreamReadable) {
    struct Case {
        const char* name;
        QByteArray frame;
        bool refused;
        QString text;
    };
    // Each pair of these bytes reads as the character U+4141, so the text has half as many
    // characters as the payload has bytes.
    const QByteArray limit(kRemotePayloadLimit, '\x41');
    // A NUL ends the text but not the payload: the rest is consumed and dropped. Surrogates are
    // accepted only as a high one directly followed by a low one.
    const QList<Case> cases = {
        {"empty", RawFrame(2, 0, {}), false, QString()},
        {"text ends at a NUL", RawFrame(2, 8, Utf16Le({u'a', u'b', 0, u'c'})), false, "ab"},
        {"NUL first", RawFrame(2, 4, Utf16Le({0, u'c'})), false, QString()},
        {"exactly the limit", RawFrame(2, quint32(limit.size()), limit), false,
         QString(kRemotePayloadLimit / 2, QChar(0x4141))},
        {"odd byte count", RawFrame(2, 3, "abc"), true, QString()},
        {"high surrogate at the end", RawFrame(2, 4, Utf16Le({u'a', 0xD83C})), true, QString()},
        {"high surrogate before a letter", RawFrame(2, 4, Utf16Le({0xD83C, u'a'})), true,
         QString()},
        {"lone low surrogate", RawFrame(2, 4, Utf16Le({0xDFAC, u'a'})), true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRemoteFrameDecoder decoder;
        // The frame under test, followed by a good one that must still come through.
        decoder.Feed(c.frame + *EncodeRemoteFrame(1, QStringLiteral(" ")));
        const auto frame = decoder.Next();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Refused(), c.refused);
        EXPECT_EQ(frame->Text, c.text);
        // Arrives intact only if the decoder skipped exactly the announced bytes of the frame
        // before, refused or not.
        const auto next = decoder.Next();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Id, 1u);
        EXPECT_FALSE(decoder.Broken());
    }
}

TEST(RemoteFrame, APayloadOverTheLimitIsRefusedAtItsHeaderAndEndsTheStream) {
    TRemoteFrameDecoder decoder;
    // Only the header: the decoder must not wait for (or buffer) the announced bytes.
    decoder.Feed(U32(2) + U32(quint32(kRemotePayloadLimit) + 2));
    const auto frame = decoder.Next();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->Refused());
    EXPECT_TRUE(decoder.Broken());
    // Even a good frame is ignored now, since the decoder no longer knows where a frame begins.
    decoder.Feed(*EncodeRemoteFrame(1, QStringLiteral(" ")));
    EXPECT_FALSE(decoder.Next());

    // A character takes two bytes, so half the limit in characters fits exactly and one more is 2
    // bytes over.
    EXPECT_FALSE(EncodeRemoteFrame(2, QString(kRemotePayloadLimit / 2 + 1, QLatin1Char('a'))));
    EXPECT_TRUE(EncodeRemoteFrame(2, QString(kRemotePayloadLimit / 2, QLatin1Char('a'))));
}

TEST(RemoteFrame, RepliesAreFourLittleEndianBytes) {
    EXPECT_EQ(EncodeRemoteReply(kRemoteRefused), QByteArray("\x02\x00\x00\x00", 4));
    // Four different bytes show a byte lost on the way, which a small code with zeros in its upper
    // bytes could hide.
    EXPECT_EQ(DecodeRemoteReply(EncodeRemoteReply(0x01020304)), 0x01020304u);
}
