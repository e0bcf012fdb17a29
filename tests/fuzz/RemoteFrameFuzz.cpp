// Remote command frames: the stream is fed to the decoder in pieces of the sizes the input chooses
// (taken from its end). Every frame read is whole: its text, encoded again, reads back the same.
#include "FuzzCheck.h"
#include "platform/RemoteFrame.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TRemoteFrameDecoder decoder;
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, 256);
        const std::string piece = input.ConsumeBytesAsString(length);
        decoder.Feed(QByteArrayView(piece.data(), qsizetype(piece.size())));
        while (const std::optional<TDecodedFrame> frame = decoder.Next()) {
            if (frame->Refused()) {
                FUZZ_CHECK(frame->Text.isEmpty());
                continue;
            }
            FUZZ_CHECK(!frame->Text.contains(QChar(0)));
            const std::optional<QByteArray> again = EncodeRemoteFrame(frame->Id, frame->Text);
            FUZZ_CHECK(again.has_value());
            TRemoteFrameDecoder check;
            check.Feed(*again);
            const std::optional<TDecodedFrame> reread = check.Next();
            FUZZ_CHECK(reread && !reread->Refused() && reread->Id == frame->Id &&
                       reread->Text == frame->Text);
        }
        if (decoder.Broken()) {
            FUZZ_CHECK(!decoder.Next());
        }
    }
    return 0;
}
