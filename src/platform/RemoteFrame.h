#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Frames of the remote command protocol between instances. All numbers are little-endian.
//
//   command: u32 id, u32 byte count, that many bytes of UTF-16LE text (no terminator counted)
//   answer:  u32 code, sent after the receiver has handled the command
//
// The receiver takes the text up to the first NUL code unit. A payload over kRemotePayloadLimit
// bytes ends the connection; an odd byte count or malformed UTF-16 (an unpaired surrogate) is
// refused and the connection goes on with the next frame.

inline constexpr qsizetype kRemotePayloadLimit = qsizetype(64) * 1024;
inline constexpr qsizetype kRemoteHeaderSize = 8;
inline constexpr qsizetype kRemoteReplySize = 4;

// The answer codes.
inline constexpr quint32 kRemoteHandled = 0;
inline constexpr quint32 kRemoteUnknownId = 1;
inline constexpr quint32 kRemoteRefused = 2;

// The frame for one command; empty when the text is over the payload limit.
std::optional<QByteArray> EncodeRemoteFrame(quint32 id, const QString& text);
QByteArray EncodeRemoteReply(quint32 code);
// The code of a four-byte answer.
quint32 DecodeRemoteReply(QByteArrayView bytes);

// One frame taken from the stream. A refused frame carries the reason and no text.
struct TDecodedFrame {
    quint32 Id = 0;
    QString Text;
    QString RefusedBecause;
    bool Refused() const { return !RefusedBecause.isEmpty(); }
};

// Takes the bytes of a connection in pieces of any size and gives back whole frames.
class TRemoteFrameDecoder {
public:
    void Feed(QByteArrayView bytes);
    // The next whole frame, or nothing while more bytes are needed. After a frame over the size
    // limit (given back once, refused) the stream cannot be followed any more: Broken() holds
    // and no further frame comes.
    std::optional<TDecodedFrame> Next();
    bool Broken() const { return broken_; }

private:
    QByteArray buffer_;
    bool broken_ = false;
};
