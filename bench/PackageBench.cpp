// Decoding of protected package files and the throughput of the package cipher mode.

#include "package/Ciphers.h"
#include "package/Encryption.h"
#include "package/PackageWriter.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Both the XML text and the noise are built to this size, which keeps the two decoding rates
// comparable.
constexpr qsizetype kDocumentSize = qsizetype{2} * 1024 * 1024;

// A catalogue-like document of about 2 MB.
QByteArray Document() {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Formats>\n";
    // The size is tested before a row is added, so the text runs past kDocumentSize by less than
    // one row plus the closing tag.
    for (int i = 0; doc.size() < kDocumentSize; ++i) {
        // A row is longer than 100 bytes, so i stays below 21 000 and i * 7919 fits an int. The
        // remainders scatter the profile numbers: i = 13 gives 102947 % 100003 = 2944.
        doc += "  <Format Name=\"Format " + QByteArray::number(i) + "\" Brand=\"Brand " +
               QByteArray::number(i % 17) + "\" Ext=\"mp4\"><Profile Name=\"" +
               QByteArray::number(i * 7919 % 100003) + " kbps\" Options=\"-b:v " +
               QByteArray::number(i % 4000) + "k -r 25\"/></Format>\n";
    }
    return doc + "</Formats>\n";
}

// A xorshift generator with a fixed seed, so repeated runs measure the same bytes. The seed must
// not be 0, because shifts and xors of 0 stay 0. The array may start uninitialized since the loop
// writes each byte, keeping the low 8 bits of x.
QByteArray Noise(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x);
    }
    return data;
}

// A 2 MB document written compressed and encrypted, decoded as the catalogue loader does.
void BM_DecodeCompressedEncryptedPackage(benchmark::State& state) {
    const QByteArray document = Document();
    const QByteArray file = WritePackage(document, TPackageOptions{false, true, 3, {}, false});
    for (auto _ : state) {
        // QBuffer needs a pointer to a non-const array and file is const. The copy shares its data
        // until written to, so it costs next to nothing.
        QByteArray source = file;
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        DecodeProtectedStream(in, out, true);
        benchmark::DoNotOptimize(out.data().size());
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    // Counts bytes of the decoded document, not of the file.
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_DecodeCompressedEncryptedPackage)->Unit(benchmark::kMillisecond);

// A 2 MB file that does not compress, so the cipher sees all of it.
void BM_DecodeEncryptedTwoMegabyteFile(benchmark::State& state) {
    const QByteArray document = Noise(kDocumentSize);
    const QByteArray file = WritePackage(document, TPackageOptions{false, true, 3, {}, false});
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeProtectedBytes(file, true).size());
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_DecodeEncryptedTwoMegabyteFile)->Unit(benchmark::kMillisecond);

void BM_CipherModeEncrypt(benchmark::State& state) {
    // Built before the loop, so setting up the key is not timed.
    const TDECCipher cipher("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEF");
    QByteArray data = Noise(kDocumentSize);
    for (auto _ : state) {
        cipher.EncryptBuffer(data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CipherModeEncrypt)->Unit(benchmark::kMillisecond);

void BM_CipherModeDecrypt(benchmark::State& state) {
    const TDECCipher cipher("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEF");
    // This noise was never encrypted, so the output means nothing and only the time counts.
    QByteArray data = Noise(kDocumentSize);
    for (auto _ : state) {
        cipher.DecryptBuffer(data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CipherModeDecrypt)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
