/*
 * Round-trip checks for DecodeJpeg and EncodeJpeg on pictures made in memory. The decoder's input
 * comes from Qt's own JPEG writer or, for CMYK, from libjpeg directly, while the encoder's output
 * goes back through the decoder. JPEG is lossy, so colours are compared through Distance with a
 * tolerance, whereas sizes and the greyscale format must match exactly.
 */
#include "catalogue/JpegImage.h"
#include "catalogue/CatalogueErrors.h"

#include <QBuffer>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>

namespace {

QByteArray SaveJpeg(const QImage& image) {
    QByteArray bytes;
    // The buffer writes straight into bytes, so bytes has to be declared first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG", 95));
    return bytes;
}

// A CMYK JPEG of one colour, written the way Adobe programs write them (inverted values).
QByteArray CmykJpeg(int width, int height, const JSAMPLE (&cmyk)[4]) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // A null pointer with size 0 makes jpeg_mem_dest allocate and grow the output itself; the
    // caller then owns that memory and frees it below.
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Derives its defaults from in_color_space, so the input fields come before it and the quality
    // and marker settings after it, where they are not reset.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.write_Adobe_marker = TRUE;
    jpeg_start_compress(&info, TRUE);
    // One row serves for the whole picture because every line is the same: at width 16 it holds 64
    // samples, four to a pixel.
    std::vector<JSAMPLE> line(static_cast<std::size_t>(width) * 4);
    for (std::size_t x = 0; x < line.size(); ++x) {
        line[x] = cmyk[x % 4];
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The pointer and size are final only after jpeg_finish_compress. QByteArray takes its own
    // copy, so the block can be freed afterwards.
    QByteArray bytes(reinterpret_cast<const char*>(memory), static_cast<qsizetype>(size));
    std::free(memory);
    return bytes;
}

// Sum of the three channel differences, from 0 to 765, with alpha left out. (200, 40, 60) against
// (203, 38, 61) gives 3 + 2 + 1 = 6, within a limit of 12.
int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

TEST(JpegImage, ColourGreyAndCmykPictures) {
    QImage colour(30, 20, QImage::Format_RGB32);
    colour.fill(QColor(200, 40, 60));
    const QImage decoded = DecodeJpeg(SaveJpeg(colour));
    EXPECT_EQ(decoded.size(), QSize(30, 20));
    EXPECT_LE(Distance(decoded.pixelColor(15, 10), QColor(200, 40, 60)), 12);

    QImage grey(8, 9, QImage::Format_Grayscale8);
    grey.fill(QColor(128, 128, 128));
    const QImage greyDecoded = DecodeJpeg(SaveJpeg(grey));
    EXPECT_EQ(greyDecoded.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(greyDecoded.size(), QSize(8, 9));

    // Inverted CMYK: 255 means no ink. No cyan, full magenta, no yellow, no black gives magenta.
    const JSAMPLE magenta[4] = {255, 0, 255, 255};
    const QImage cmyk = DecodeJpeg(CmykJpeg(16, 16, magenta));
    EXPECT_EQ(cmyk.size(), QSize(16, 16));
    EXPECT_LE(Distance(cmyk.pixelColor(8, 8), QColor(255, 0, 255)), 12);
}

TEST(JpegImage, DataTheDecoderRejects) {
    QImage picture(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The largest values are 63 * 4 = 252 and (63 + 63) * 2 = 252, so no channel leaves
            // 0..255.
            picture.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
        }
    }
    const QByteArray good = SaveJpeg(picture);
    // Nothing at all, no JPEG signature, the start marker alone, and a file cut inside its headers
    // before any picture data.
    const QByteArray cases[] = {QByteArray(), QByteArray("not a picture"), good.left(2),
                                good.left(40)};
    for (const QByteArray& data : cases) {
        EXPECT_THROW(DecodeJpeg(data), ECatalogueError) << data.size();
    }
    // A file cut in its picture data still decodes; the missing part is filled in.
    EXPECT_EQ(DecodeJpeg(good.left(good.size() * 3 / 4)).size(), QSize(64, 64));
}

TEST(JpegImage, EncodedPicturesDecodeBackWithTheirSizeAndColours) {
    QImage colour(40, 30, QImage::Format_RGB32);
    colour.fill(QColor(30, 140, 220));
    QImage grey(9, 7, QImage::Format_Grayscale8);
    grey.fill(QColor(100, 100, 100));
    // Transparent parts are laid on white; the opaque half keeps its colour.
    QImage halfClear(20, 10, QImage::Format_ARGB32);
    halfClear.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y) {
        for (int x = 10; x < 20; ++x) {
            // qRgb sets alpha to 255, which makes columns 10 to 19 opaque.
            halfClear.setPixel(x, y, qRgb(0, 160, 0));
        }
    }
    struct TCase {
        QImage image;
        QPoint where;
        QColor expected;
    };
    // The two points in halfClear keep several pixels away from the edge at column 10, because
    // JPEG blurs colours around a sharp edge.
    const TCase cases[] = {{colour, {20, 15}, QColor(30, 140, 220)},
                           {grey, {4, 3}, QColor(100, 100, 100)},
                           {halfClear, {3, 5}, Qt::white},
                           {halfClear, {16, 5}, QColor(0, 160, 0)}};
    for (const TCase& c : cases) {
        const QByteArray bytes = EncodeJpeg(c.image);
        ASSERT_TRUE(bytes.startsWith("\xff\xd8")) << c.image.width();
        const QImage decoded = DecodeJpeg(bytes);
        EXPECT_EQ(decoded.size(), c.image.size());
        EXPECT_LE(Distance(decoded.pixelColor(c.where), c.expected), 15) << c.image.width();
    }
    EXPECT_EQ(DecodeJpeg(EncodeJpeg(grey)).format(), QImage::Format_Grayscale8);
    // A lower quality gives a smaller file of a detailed picture.
    QImage detailed(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The products wrap at 256, so neighbours differ sharply (red is 222 at x = 6 and 3 at
            // x = 7) and quality has fine detail to discard.
            detailed.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
        }
    }
    EXPECT_LT(EncodeJpeg(detailed, 20).size(), EncodeJpeg(detailed, 95).size());
    EXPECT_THROW(EncodeJpeg(QImage()), ECatalogueError);
}
