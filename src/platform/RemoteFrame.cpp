/*
 * Turns commands and answer codes into little-endian bytes and back. A decoder gathers a
 * connection's bytes through Feed, and Next cuts frames off the front of the buffer, to be called
 * until it gives nothing. A bad payload costs one frame, an oversized one the whole stream.
 */
#include "RemoteFrame.h"

#include <QtEndian>

namespace {

quint32 ReadU32(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

void AppendU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// True when every high surrogate is followed by a low one and no low one stands alone.
bool WellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) {
                return false;
            }
            // Skips the low half just checked, which the next round would otherwise take for a
            // stray one.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QByteArray> EncodeRemoteFrame(quint32 id, const QString& text) {
    // Two bytes for each UTF-16 code unit: the text Hi gives 4 and a frame of 12 bytes, and 32768
    // units are the most that fit the limit.
    const qsizetype size = text.size() * 2;
    if (size > kRemotePayloadLimit) {
        return std::nullopt;
    }
    QByteArray frame;
    frame.reserve(kRemoteHeaderSize + size);
    AppendU32(frame, id);
    AppendU32(frame, static_cast<quint32>(size));
    for (const QChar c : text) {
        char unit[2];
        qToLittleEndian(c.unicode(), unit);
        frame.append(unit, 2);
    }
    return frame;
}

QByteArray EncodeRemoteReply(quint32 code) {
    QByteArray reply;
    AppendU32(reply, code);
    return reply;
}

quint32 DecodeRemoteReply(QByteArrayView bytes) {
    Q_ASSERT(bytes.size() >= kRemoteReplySize);
    return ReadU32(bytes.data());
}

void TRemoteFrameDecoder::Feed(QByteArrayView bytes) {
    if (!broken_) {
        buffer_.append(bytes);
    }
}

std::optional<TDecodedFrame> TRemoteFrameDecoder::Next() {
    if (broken_ || buffer_.size() < kRemoteHeaderSize) {
        return std::nullopt;
    }
    TDecodedFrame frame;
    frame.Id = ReadU32(buffer_.constData());
    const quint32 size = ReadU32(buffer_.constData() + 4);
    // Checked before the payload is awaited, so the buffer does not fill up for a frame that will
    // be refused.
    if (size > quint32(kRemotePayloadLimit)) {
        broken_ = true;
        buffer_.clear();
        frame.RefusedBecause = QStringLiteral("a payload of %1 bytes is over the limit of %2 bytes")
                                   .arg(size)
                                   .arg(kRemotePayloadLimit);
        return frame;
    }
    // The header stays in the buffer and is read again next time: with size 4 and 10 bytes here, 2
    // are still missing.
    if (buffer_.size() < kRemoteHeaderSize + qsizetype(size)) {
        return std::nullopt;
    }
    const char* payload = buffer_.constData() + kRemoteHeaderSize;
    if (size % 2 != 0) {
        frame.RefusedBecause = QStringLiteral("an odd payload size of %1 bytes").arg(size);
    } else {
        // The text ends at the first NUL code unit.
        const qsizetype units = size / 2;
        frame.Text.reserve(units);
        for (qsizetype i = 0; i < units; ++i) {
            const auto unit = qFromLittleEndian<quint16>(payload + 2 * i);
            if (unit == 0) {
                break;
            }
            frame.Text.append(QChar(unit));
        }
        if (!WellFormed(frame.Text)) {
            frame.Text.clear();
            frame.RefusedBecause = QStringLiteral("malformed UTF-16 text");
        }
    }
    // Refused payloads and bytes after a NUL go too, so the next frame starts at its header. The
    // payload pointer must not be used after this.
    buffer_.remove(0, kRemoteHeaderSize + size);
    return frame;
}
