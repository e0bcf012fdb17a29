// Loading the shipped catalogue: decrypting and inflating the package, parsing the document and
// decoding every format picture, as the program does at start.

#include "catalogue/VideoSettings.h"
#include "package/Encryption.h"
#include "support/XmlLanguage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

namespace {

const QString kPackage = QStringLiteral(QUORELL_APP_DIR "/Converter_2.0.zip.enc");

// Peak resident memory of the process so far, in MiB.
double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

// Bytes of the heap in use now.
double HeapInUseMiB() {
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void BM_CreateVideoSettings(benchmark::State& state) {
    QTemporaryDir dir;
    const QString custom = dir.filePath(QStringLiteral("CustomFormats.xml"));
    int formats = 0;
    for (auto _ : state) {
        TVideoSettings settings;
        settings.CustomFormatsPath = custom;
        settings.LoadFromFile(kPackage);
        formats = settings.Formats.Count();
        benchmark::DoNotOptimize(formats);
    }
    state.counters["formats"] = formats;
    state.counters["peak_rss_MiB"] = PeakMiB();

    // The heap one loaded catalogue keeps, measured outside the timed loop.
    const double before = HeapInUseMiB();
    TVideoSettings kept;
    kept.CustomFormatsPath = custom;
    kept.LoadFromFile(kPackage);
    state.counters["held_MiB"] = HeapInUseMiB() - before;
}
BENCHMARK(BM_CreateVideoSettings)->Unit(benchmark::kMillisecond);

// The package step alone: decrypting and inflating the document.
void BM_DecodeCataloguePackage(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeProtectedFile(kPackage).size());
    }
}
BENCHMARK(BM_DecodeCataloguePackage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    XMLLanguage().LoadLanguage(QStringLiteral("English"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
