// Format pictures: the first byte chooses between the hexadecimal text of an ImgData element
// (decoded, then read as JPEG) and the bytes of a JPEG file.
#include "FuzzCheck.h"
#include "catalogue/ImgData.h"
#include "catalogue/JpegImage.h"
#include "support/Error.h"

#include <QImage>

namespace {

void DecodePicture(const QByteArray& jpeg) {
    try {
        const QImage image = DecodeJpeg(jpeg);
        FUZZ_CHECK(!image.isNull());
    } catch (const TError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray rest = FuzzBytes(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        DecodePicture(rest);
        return 0;
    }
    const QString text = QString::fromLatin1(rest);
    QByteArray decoded;
    try {
        decoded = DecodeImgData(text);
    } catch (const TError&) {
        return 0;
    }
    FUZZ_CHECK(EncodeImgData(decoded) == text.toUpper());
    DecodePicture(decoded);
    return 0;
}
