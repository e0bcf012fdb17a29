/*
 * Converts between JPEG file bytes and QImage with libjpeg, entirely in memory. Each direction
 * fills a struct holding the libjpeg object and its error manager, puts a guard on it and runs
 * steps that return false when libjpeg ended in a fatal error, whose stored message then becomes
 * an ECatalogueError. Decoding reads the header first, so that the size is checked before the
 * image is allocated, and then fills that image line by line. Encoding first brings the image to
 * one of two layouts that libjpeg takes.
 */
#include "catalogue/JpegImage.h"

#include "catalogue/CatalogueErrors.h"

#include <QPainter>
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

// Larger pictures are refused rather than allocated.
constexpr JDIMENSION kMaxSide = 16384;
// Needed beside the side limit, which alone would let through 16384 x 16384 pixels, 1 GiB at four
// bytes each. This one stops at 67108864 pixels or 256 MiB: 16384 x 4096 just passes, one more
// line does not.
constexpr unsigned long long kMaxPixels = 64ULL * 1024 * 1024;

// The manager must stay the first member: libjpeg knows only its address, and OnFatalError casts
// that back to the whole struct.
struct TJpegError {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
};

// libjpeg reports a fatal error by calling this; control goes back to the setjmp of the step
// that was running.
void OnFatalError(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    info->err->format_message(info, error->message);
    // libjpeg does not expect this handler to return. The message is formatted before the jump,
    // while info still describes the error.
    std::longjmp(error->jump, 1);
}

// Warnings (a truncated file, a bad marker) are not printed; the decoder goes on as it can.
void OnOutputMessage(j_common_ptr /*info*/) {}

struct TJpegDecoder {
    jpeg_decompress_struct info{};
    TJpegError error{};
    bool cmyk = false;
};

// The two steps below hold no objects with destructors, so a jump out of libjpeg skips nothing.

bool ReadHeader(TJpegDecoder* d, const unsigned char* data, unsigned long size) {
    // Gives 0 when the jump point is set and 1 when OnFatalError jumps back here. A jump point is
    // valid only while the function that set it runs, so each step sets its own.
    if (setjmp(d->error.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&d->info);
    // The source keeps a pointer to the data and copies nothing, so the bytes must stay in place
    // until ReadLines is done.
    jpeg_mem_src(&d->info, data, size);
    jpeg_read_header(&d->info, TRUE);
    switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg turns YCCK into CMYK but not CMYK into RGB, so CmykToRgb does the rest.
        d->info.out_color_space = JCS_CMYK;
        d->cmyk = true;
        break;
    default:
        d->info.out_color_space = JCS_EXT_RGBX;
        break;
    }
    // Sets output_width and output_height before decompression starts, for the size check in
    // DecodeJpeg.
    jpeg_calc_output_dimensions(&d->info);
    return true;
}

// Converts one line of CMYK pixels (Adobe files store them inverted) to 0xffRRGGBB.
void CmykToRgb(const JSAMPLE* cmyk, unsigned int* rgb, JDIMENSION width, bool inverted) {
    for (std::size_t x = 0; x < width; ++x) {
        const JSAMPLE* pixel = cmyk + 4 * x;
        unsigned int c = pixel[0];
        unsigned int m = pixel[1];
        unsigned int y = pixel[2];
        unsigned int k = pixel[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Here 255 means no ink, so each colour is its own light scaled by that of black: c = 200
        // and k = 128 give red 200 * 128 / 255 = 100.
        rgb[x] = 0xff000000U | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
    }
}

bool ReadLines(TJpegDecoder* d, unsigned char* bits, qsizetype bytesPerLine, JSAMPLE* cmykLine) {
    if (setjmp(d->error.jump) != 0) {
        return false;
    }
    jpeg_start_decompress(&d->info);
    while (d->info.output_scanline < d->info.output_height) {
        unsigned char* line = bits + static_cast<qsizetype>(d->info.output_scanline) * bytesPerLine;
        JSAMPROW row = d->cmyk ? cmykLine : line;
        // Should no line come, the loop ends instead of spinning, and jpeg_finish_decompress
        // reports the missing lines as a fatal error.
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1) {
            break;
        }
        if (d->cmyk) {
            CmykToRgb(cmykLine, reinterpret_cast<unsigned int*>(line), d->info.output_width,
                      d->info.saw_Adobe_marker != 0);
        }
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

class TDecoderGuard {
public:
    explicit TDecoderGuard(TJpegDecoder& decoder) : m_decoder(decoder) {}
    ~TDecoderGuard() { jpeg_destroy_decompress(&m_decoder.info); }
    TDecoderGuard(const TDecoderGuard&) = delete;
    TDecoderGuard& operator=(const TDecoderGuard&) = delete;

private:
    TJpegDecoder& m_decoder;
};

[[noreturn]] void Fail(const char* message) {
    throw ECatalogueError(QString::fromLocal8Bit(message));
}

struct TJpegEncoder {
    jpeg_compress_struct info{};
    TJpegError error{};
    unsigned char* memory = nullptr; // the file libjpeg writes, grown with malloc
    unsigned long size = 0;
};

class TEncoderGuard {
public:
    explicit TEncoderGuard(TJpegEncoder& encoder) : m_encoder(encoder) {}
    ~TEncoderGuard() {
        jpeg_destroy_compress(&m_encoder.info);
        std::free(m_encoder.memory);
    }
    TEncoderGuard(const TEncoderGuard&) = delete;
    TEncoderGuard& operator=(const TEncoderGuard&) = delete;

private:
    TJpegEncoder& m_encoder;
};

// Like the decoder's steps, this one holds no objects with destructors.
bool Compress(TJpegEncoder* e, const QImage* image, int quality) {
    if (setjmp(e->error.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&e->info);
    jpeg_mem_dest(&e->info, &e->memory, &e->size);
    const bool grey = image->format() == QImage::Format_Grayscale8;
    e->info.image_width = static_cast<JDIMENSION>(image->width());
    e->info.image_height = static_cast<JDIMENSION>(image->height());
    e->info.input_components = grey ? 1 : 3;
    e->info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Reads in_color_space, so that must be set first; it also resets the quality tables, so
    // jpeg_set_quality has to follow it.
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, quality, TRUE);
    jpeg_start_compress(&e->info, TRUE);
    while (e->info.next_scanline < e->info.image_height) {
        // libjpeg only reads the lines it is given.
        JSAMPROW row =
            const_cast<JSAMPLE*>(image->constScanLine(static_cast<int>(e->info.next_scanline)));
        jpeg_write_scanlines(&e->info, &row, 1);
    }
    // Only after this call do memory and size describe the complete file.
    jpeg_finish_compress(&e->info);
    return true;
}

// The image as 8-bit grey or 24-bit RGB lines, transparent parts laid on white.
QImage EncoderInput(const QImage& image) {
    if (image.format() == QImage::Format_Grayscale8) {
        return image;
    }
    if (!image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_RGB888);
    }
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data) {
    TJpegDecoder decoder;
    decoder.info.err = jpeg_std_error(&decoder.error.manager);
    // jpeg_std_error fills in the whole manager, so the file's own handlers must be set after it.
    decoder.error.manager.error_exit = OnFatalError;
    decoder.error.manager.output_message = OnOutputMessage;
    // Destroying a decoder that was never created is harmless: its memory manager is still null.
    const TDecoderGuard guard(decoder);

    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    if (!ReadHeader(&decoder, bytes, static_cast<unsigned long>(data.size()))) {
        Fail(decoder.error.message);
    }
    const JDIMENSION width = decoder.info.output_width;
    const JDIMENSION height = decoder.info.output_height;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<unsigned long long>(width) * height > kMaxPixels) {
        Fail("The picture is too large");
    }

    const QImage::Format format = decoder.info.out_color_space == JCS_GRAYSCALE
                                      ? QImage::Format_Grayscale8
                                  : decoder.cmyk ? QImage::Format_RGB32
                                                 : QImage::Format_RGBX8888;
    QImage image(static_cast<int>(width), static_cast<int>(height), format);
    if (image.isNull()) {
        Fail("Not enough memory for the picture");
    }
    // Allocated here and not in ReadLines, where a jump out of libjpeg would skip the vector's
    // destructor. It stays empty unless the picture is CMYK.
    std::vector<JSAMPLE> cmykLine(decoder.cmyk ? static_cast<std::size_t>(width) * 4 : 0);
    if (!ReadLines(&decoder, image.bits(), image.bytesPerLine(), cmykLine.data())) {
        Fail(decoder.error.message);
    }
    return image;
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
    if (image.isNull()) {
        Fail("There is no picture to write");
    }
    const QImage input = EncoderInput(image);
    if (input.isNull()) {
        Fail("Not enough memory for the picture");
    }
    TJpegEncoder encoder;
    encoder.info.err = jpeg_std_error(&encoder.error.manager);
    encoder.error.manager.error_exit = OnFatalError;
    encoder.error.manager.output_message = OnOutputMessage;
    const TEncoderGuard guard(encoder);
    if (!Compress(&encoder, &input, std::clamp(quality, 0, 100))) {
        Fail(encoder.error.message);
    }
    // Copies the bytes, since the guard frees the encoder's buffer on return.
    return QByteArray(reinterpret_cast<const char*>(encoder.memory),
                      static_cast<qsizetype>(encoder.size));
}
