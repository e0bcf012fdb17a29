// The encoder's output: the whole text as an information query's answer, each line through the
// line readers, and the bytes as a conversion's standard error in chunks of the sizes the input
// chooses (taken from its end).
#include "FuzzCheck.h"
#include "engine/OutputParser.h"
#include "engine/VideoConverter.h"

#include <QRegularExpression>
#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLocal8Bit(FuzzBytes(data, size));
    TVideoInfo info;
    GetVideoInfo(text, info);
    HasStreamInfo(text);

    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : text.split(lineEnd)) {
        qint64 milliseconds = 0;
        if (IsProgressLine(line) && ParseProgressTime(line, milliseconds)) {
            FUZZ_CHECK(milliseconds >= 0);
            TimeTextTenths(milliseconds);
        }
        IsOutputWriteError(line);
        if (ReadTimeText(line, milliseconds)) {
            FUZZ_CHECK(milliseconds >= 0);
        }
        if (ReadDurationOption(line, milliseconds)) {
            TimeTextTenths(milliseconds);
        }
        double value = 0;
        ReadDecimal(line, value);
    }

    FuzzedDataProvider input(data, size);
    int lastPosition = -1;
    TVideoConverter::Callbacks callbacks;
    callbacks.OnProgress = [&](TVideoConverter&, int position, int) { lastPosition = position; };
    TVideoConverter converter(callbacks);
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, 256);
        const std::string chunk = input.ConsumeBytesAsString(length);
        converter.OnOutputConvert(QByteArray(chunk.data(), qsizetype(chunk.size())));
    }
    converter.LastLine();
    FUZZ_CHECK(lastPosition >= -1);
    return 0;
}
