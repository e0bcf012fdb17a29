// Saving and reading every settings value of a large catalogue through the settings store.

#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFormats = 100;
constexpr int kProfiles = 4;
constexpr int kCategories = 3;
constexpr int kOptions = 4;

QString Brand(int format) {
    return format % 3 == 0 ? QString() : QStringLiteral("Brand %1").arg(format % 7);
}

QString FormatName(int format) {
    return QStringLiteral("Format %1").arg(format);
}

// Every format's two values and, for each profile, one value per option: 5 000 values.
void SaveAll() {
    const TRegistryBatch batch;
    for (int f = 0; f < kFormats; ++f) {
        WriteFormatSelectedProfile(Brand(f), FormatName(f), QStringLiteral("Profile 0"));
        WriteFormatSelected(Brand(f), FormatName(f), f % 2 == 0);
        for (int p = 0; p < kProfiles; ++p) {
            for (int c = 0; c < kCategories; ++c) {
                for (int o = 0; o < kOptions; ++o) {
                    WriteOptionValue(Brand(f), FormatName(f), QStringLiteral("Profile %1").arg(p),
                                     QStringLiteral("Category %1").arg(c),
                                     QStringLiteral("Option %1").arg(o),
                                     QStringLiteral("Item %1").arg((f + p + c + o) % 9));
                }
            }
        }
    }
}

int ReadAll() {
    int found = 0;
    for (int f = 0; f < kFormats; ++f) {
        found += ReadFormatSelected(Brand(f), FormatName(f), false) ? 1 : 0;
        found += ReadFormatSelectedProfile(Brand(f), FormatName(f), QString()).isEmpty() ? 0 : 1;
        for (int p = 0; p < kProfiles; ++p) {
            for (int c = 0; c < kCategories; ++c) {
                for (int o = 0; o < kOptions; ++o) {
                    found += ReadOptionValue(Brand(f), FormatName(f),
                                             QStringLiteral("Profile %1").arg(p),
                                             QStringLiteral("Category %1").arg(c),
                                             QStringLiteral("Option %1").arg(o))
                                 ? 1
                                 : 0;
                }
            }
        }
    }
    return found;
}

constexpr int kValues = kFormats * (2 + kProfiles * kCategories * kOptions);

// A store on a fresh file in a temporary folder, filled once.
class TFilledStore {
public:
    TFilledStore() {
        Registry().SetFilePath(dir_.filePath(QStringLiteral("Quorell/registry.reg")));
        SetRegistryKeys(ComposeRegistryKeys(QStringLiteral("Maker"), QStringLiteral("Product")));
        SaveAll();
    }
    ~TFilledStore() { Registry().SetFilePath(dir_.filePath(QStringLiteral("unused.reg"))); }
    TFilledStore(const TFilledStore&) = delete;
    TFilledStore& operator=(const TFilledStore&) = delete;

    QString Path() const { return dir_.filePath(QStringLiteral("Quorell/registry.reg")); }

private:
    QTemporaryDir dir_;
};

// Closing the program: all values written in one batch over the file of the previous run.
void BM_SaveAllValuesInOneBatch(benchmark::State& state) {
    const TFilledStore store;
    for (auto _ : state) {
        SaveAll();
    }
    state.counters["values"] = kValues;
}
BENCHMARK(BM_SaveAllValuesInOneBatch)->Unit(benchmark::kMillisecond);

// Starting the program: every value read one by one, each checked against the file.
void BM_ReadAllValues(benchmark::State& state) {
    const TFilledStore store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadAll());
    }
    if (ReadAll() < kValues - kFormats / 2) {
        state.SkipWithError("values missing");
    }
    state.counters["values"] = kValues;
}
BENCHMARK(BM_ReadAllValues)->Unit(benchmark::kMillisecond);

// The same reads inside a batch, which trusts the loaded values.
void BM_ReadAllValuesInBatch(benchmark::State& state) {
    const TFilledStore store;
    for (auto _ : state) {
        const TRegistryBatch batch;
        benchmark::DoNotOptimize(ReadAll());
    }
}
BENCHMARK(BM_ReadAllValuesInBatch)->Unit(benchmark::kMillisecond);

// A second store (another process) reading the file for the first time.
void BM_LoadFile(benchmark::State& state) {
    const TFilledStore store;
    for (auto _ : state) {
        TRegistryStore fresh(store.Path());
        benchmark::DoNotOptimize(fresh.KeyExists(QStringLiteral("Software")));
    }
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

// One write outside a batch saves the whole file.
void BM_SingleWriteToFullFile(benchmark::State& state) {
    const TFilledStore store;
    int i = 0;
    for (auto _ : state) {
        WriteConverterThreadsSetting(++i % 5 + 1);
    }
}
BENCHMARK(BM_SingleWriteToFullFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
