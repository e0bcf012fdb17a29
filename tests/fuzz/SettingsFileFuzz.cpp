// The settings file: a text the reader accepts is written again and read back unchanged.
#include "FuzzCheck.h"
#include "settings/RegistryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzBytes(data, size);
    TRegTree::ReadGeneration(bytes);
    QString error;
    QString generation;
    const std::optional<TRegTree> tree = TRegTree::Parse(bytes, &error, &generation);
    if (!tree) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const QByteArray written = tree->Serialize(QStringLiteral("0123456789abcdef"));
    QString again;
    const std::optional<TRegTree> reread = TRegTree::Parse(written, &again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->Serialize(QStringLiteral("0123456789abcdef")) == written);
    return 0;
}
