// The scheduler's pass over a long job list, and saving and restoring every option value of the
// shipped catalogue.
#include "catalogue/VideoSettings.h"
#include "joblist/JobListModel.h"
#include "joblist/OptionValues.h"
#include "joblist/Scheduler.h"
#include "settings/Registry.h"
#include "support/XmlLanguage.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The static locals load the language once, on the first call, so later calls cost nothing in a
// benchmark. The reference stays valid until the program ends, which lets models and settings hold
// on to it.
const TXMLLanguage& English() {
    static TXMLLanguage language(QStringLiteral(QUORELL_APP_DIR "/Lang"));
    static const bool loaded = language.LoadLanguage(QStringLiteral("English"));
    (void)loaded;
    return language;
}

// A full pass of CheckConverters over 10 000 jobs of which none is eligible, so every row is read.
void BM_CheckConvertersOver10000Jobs(benchmark::State& state) {
    TJobListModel jobs(English());
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    for (int i = 0; i < 10000; ++i) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = QStringLiteral("/media/clip%1.avi").arg(i);
        // The flag that keeps each row from being eligible; without it the pass could try to start
        // jobs.
        record->Converted = true;
        records.push_back(std::move(record));
    }
    jobs.AddRecordsToList(std::move(records));
    TScheduler scheduler(jobs, [] { return std::optional<TConversionSetup>{}; });
    for (auto _ : state) {
        scheduler.CheckConverters();
    }
}
BENCHMARK(BM_CheckConvertersOver10000Jobs)->Unit(benchmark::kMillisecond);

// The shipped catalogue over a registry file of its own. The registry is redirected first, so that
// option values land in the temporary folder and not in the user's settings, and the language and
// custom path are set before the load. The folder is declared before the settings and so is
// removed after they are destroyed.
struct ShippedCatalogue {
    QTemporaryDir folder;
    std::unique_ptr<TVideoSettings> settings = std::make_unique<TVideoSettings>();

    ShippedCatalogue() {
        Registry().SetFilePath(folder.filePath(QStringLiteral("registry.reg")));
        settings->Language = &English();
        settings->CustomFormatsPath = folder.filePath(QStringLiteral("CustomFormats.xml"));
        settings->LoadFromFile(QStringLiteral(QUORELL_APP_DIR "/Converter_2.0.zip.enc"));
        for (TVideoFormat& format : settings->Formats) {
            format.SelectedProfile = format.DefaultProfile;
        }
    }
};

void BM_SaveEveryOptionValue(benchmark::State& state) {
    ShippedCatalogue catalogue;
    for (auto _ : state) {
        SaveConvOptionsValues(*catalogue.settings);
    }
    // Counted after the loop, outside the timing: two values for each format and one for each
    // option of its profiles. A format with 2 profiles of 5 options adds 2 + 10 = 12.
    int values = 0;
    for (const TVideoFormat& format : catalogue.settings->Formats) {
        values += 2;
        for (const TVideoProfile& profile : format) {
            values += static_cast<int>(std::distance(profile.begin(), profile.end()));
        }
    }
    state.counters["values"] = values;
}
BENCHMARK(BM_SaveEveryOptionValue)->Unit(benchmark::kMillisecond);

void BM_RestoreEveryOptionValue(benchmark::State& state) {
    ShippedCatalogue catalogue;
    // The temporary registry starts without a file, so one save has to come first or the loop
    // would have no stored values to restore.
    SaveConvOptionsValues(*catalogue.settings);
    for (auto _ : state) {
        RestoreConvOptionsValues(*catalogue.settings);
    }
}
BENCHMARK(BM_RestoreEveryOptionValue)->Unit(benchmark::kMillisecond);

} // namespace
