/*
 * Compresses and inflates whole buffers through zlib, handing over input and output in pieces that
 * fit zlib's 32-bit counters. Both inflating functions share Inflate, which stops at the stream's
 * end, at a byte limit or at an error, and leaves it to the caller to judge the returned code.
 * ZInflateExact accepts a stream cut off after the wanted bytes, while ZInflateAll insists on
 * reaching the end.
 */
#include "ZlibStreams.h"

#include "package/PackageErrors.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <zlib.h>

namespace {

constexpr qsizetype kOutStep = qsizetype{64} * 1024;

// zlib leaves msg null for some errors; the generic text for the code then stands in.
QString ZlibMessage(const z_stream& stream, int code) {
    return QString::fromLatin1(stream.msg != nullptr ? stream.msg : zError(code));
}

// Feeds as much of the remaining input as zlib's 32-bit counters allow.
void FeedInput(z_stream& stream, const char*& next, qsizetype& left) {
    // Refills only once zlib has used up the previous piece, since next_in would otherwise skip
    // unread bytes. 5 GiB of input goes in as 4294967295 bytes, then 1073741825.
    if (stream.avail_in == 0 && left > 0) {
        const auto n = static_cast<uInt>(std::min<qsizetype>(left, UINT_MAX));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
        stream.avail_in = n;
        next += n;
        left -= n;
    }
}

// Runs the rest of a stream whose wanted bytes are all out, so corrupt data and a wrong checksum
// are noticed. Returns Z_STREAM_END, Z_OK when the data ends before the stream does, or the error.
int CheckRest(z_stream& stream, const char*& next, qsizetype& left) {
    Bytef scratch[4096];
    for (;;) {
        FeedInput(stream, next, left);
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        const int code = inflate(&stream, Z_NO_FLUSH);
        // The scratch buffer is emptied each round, so a lack of progress here can only mean that
        // the input has run out.
        if (code == Z_BUF_ERROR && stream.avail_in == 0 && left == 0) {
            return Z_OK;
        }
        if (code != Z_OK) {
            return code;
        }
    }
}

// Inflates into `out` until the stream ends or `limit` bytes are out. Returns the last zlib code.
int Inflate(const char* data, qsizetype size, qint64 limit, QByteArray& out, QString& error) {
    z_stream stream{};
    int code = inflateInit(&stream);
    if (code != Z_OK) {
        error = ZlibMessage(stream, code);
        return code;
    }
    const char* next = data;
    qsizetype left = size;
    out.clear();
    // Guesses eightfold expansion but never reserves beyond the limit: 100 input bytes reserve
    // 800, or 500 when the limit is 500.
    out.reserve(static_cast<qsizetype>(std::min<qint64>(limit, std::max<qint64>(size, 1) * 8)));
    while (out.size() < limit) {
        FeedInput(stream, next, left);
        const qsizetype room =
            static_cast<qsizetype>(std::min<qint64>(kOutStep, limit - out.size()));
        const qsizetype before = out.size();
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        code = inflate(&stream, Z_NO_FLUSH);
        // Cuts the buffer back to what inflate wrote, so that out.size() is the true count for the
        // loop test and the limit.
        out.resize(before + room - stream.avail_out);
        if (code == Z_STREAM_END) {
            break;
        }
        // The checksum follows the last data byte, so reaching the limit proves nothing yet; the
        // rest is run through and its result replaces the code.
        if (code == Z_OK && out.size() == limit) {
            code = CheckRest(stream, next, left);
        }
        if (code != Z_OK && code != Z_STREAM_END) {
            // Z_BUF_ERROR with no input left: the stream stops before its end.
            error = (code == Z_BUF_ERROR && stream.avail_in == 0 && left == 0)
                        ? QStringLiteral("unexpected end of compressed data")
                        : ZlibMessage(stream, code);
            break;
        }
    }
    inflateEnd(&stream);
    return code;
}

} // namespace

QByteArray ZCompress(const QByteArray& data, int level) {
    z_stream stream{};
    int code = deflateInit(&stream, level);
    if (code != Z_OK) {
        throw EZlibError(ZlibMessage(stream, code));
    }
    QByteArray out;
    // deflateBound gives the worst-case size, so one pass normally suffices; the loop still grows
    // the buffer if it fills up.
    out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    const char* next = data.constData();
    qsizetype left = data.size();
    qsizetype written = 0;
    do {
        FeedInput(stream, next, left);
        if (written == out.size()) {
            out.resize(out.size() + kOutStep);
        }
        const auto room = static_cast<uInt>(std::min<qsizetype>(out.size() - written, UINT_MAX));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = room;
        // left is 0 as soon as the last piece is handed over, even if zlib has not read it yet.
        // From then on each call must pass Z_FINISH until the stream ends.
        code = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        written += room - stream.avail_out;
    } while (code == Z_OK || code == Z_BUF_ERROR);
    deflateEnd(&stream);
    if (code != Z_STREAM_END) {
        throw EZlibError(ZlibMessage(stream, code));
    }
    out.resize(written);
    return out;
}

QByteArray ZInflateExact(const char* data, qsizetype size, qint64 length) {
    if (length < 0) {
        throw EZlibError(QStringLiteral("invalid uncompressed length %1").arg(length));
    }
    QByteArray out;
    // Nothing is wanted, so the data is not looked at.
    if (length == 0) {
        return out;
    }
    QString error;
    const int code = Inflate(data, size, length, out, error);
    // Z_OK means that the wanted bytes are out but the input stopped before the stream's end.
    if (code != Z_OK && code != Z_STREAM_END) {
        throw EZlibError(error);
    }
    // A stream that ends early is valid to Inflate: 80 bytes where 100 were asked for arrive with
    // Z_STREAM_END.
    if (out.size() < length) {
        throw EZlibError(
            QStringLiteral("compressed data holds %1 of %2 bytes").arg(out.size()).arg(length));
    }
    return out;
}

bool ZInflateAll(const QByteArray& data, QByteArray& out) {
    QByteArray result;
    QString error;
    // With the largest possible limit only the stream's end or an error stops the loop. The
    // separate result keeps the caller's buffer untouched on failure.
    if (Inflate(data.constData(), data.size(), std::numeric_limits<qsizetype>::max(), result,
                error) != Z_STREAM_END) {
        return false;
    }
    out = std::move(result);
    return true;
}
