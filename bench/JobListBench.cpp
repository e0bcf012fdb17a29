// The job list with 10 000 jobs: memory per row, the two whole-list tests the window's
// command states and the scheduler run often, and one write of its journal.
#include "joblist/JobJournal.h"
#include "joblist/JobListModel.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kJobs = 10'000;

const TXMLLanguage& English() {
    static TXMLLanguage language(QStringLiteral(QUORELL_APP_DIR "/Lang"));
    static const bool loaded = language.LoadLanguage(QStringLiteral("English"));
    (void)loaded;
    return language;
}

// A job as adding a real file makes it: a path, its media information and the Ready status.
std::unique_ptr<TTreeViewRecord> MakeJob(int i) {
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename =
        QStringLiteral("/home/user/Videos/Holiday 2023/clip %1.mp4").arg(i, 5, 10, QChar('0'));
    record->Status = English().Text(QStringLiteral("cSReady"));
    TVideoInfo& info = record->VideoInfo;
    info.Duration = QStringLiteral("00:03:25.480");
    info.DurationMSec = 205'480;
    info.FramesCount = 6158;
    info.VideoCodec = QStringLiteral("h264 (High) (avc1 / 0x31637661)");
    info.FrameSize = QStringLiteral("1920x1080");
    info.FPS = 29.97;
    return record;
}

void Fill(TJobListModel& model) {
    std::vector<std::unique_ptr<TTreeViewRecord>> jobs;
    jobs.reserve(kJobs);
    for (int i = 0; i < kJobs; ++i) {
        jobs.push_back(MakeJob(i));
    }
    model.AddRecordsToList(std::move(jobs));
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Heap in use by the model and its rows: records, cell texts, handle index.
void BM_MemoryOfTenThousandJobs(benchmark::State& state) {
    double bytes = 0;
    long rssGrowth = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const long rssBefore = MaxRssKb();
        const size_t before = mallinfo2().uordblks;
        auto model = std::make_unique<TJobListModel>(English());
        Fill(*model);
        model->RowOf(model->HandleAt(0));
        bytes = static_cast<double>(mallinfo2().uordblks - before);
        rssGrowth = MaxRssKb() - rssBefore;
        benchmark::DoNotOptimize(model.get());
    }
    state.counters["MB"] = bytes / (1024.0 * 1024.0);
    state.counters["bytes_per_row"] = bytes / kJobs;
    state.counters["maxrss_growth_MB"] = static_cast<double>(rssGrowth) / 1024.0;
}
BENCHMARK(BM_MemoryOfTenThousandJobs)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every job converted: the whole list is read before the answer is known.
void BM_AnyJobNotConverted(benchmark::State& state) {
    TJobListModel model(English());
    Fill(model);
    for (int row = 0; row < model.Count(); ++row) {
        model.SetJobStatus(model.HandleAt(row), TJobState::Done);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.AnyJobNotConverted());
    }
}
BENCHMARK(BM_AnyJobNotConverted)->Unit(benchmark::kMicrosecond);

// No job failed, so every row's state is read.
void BM_HasErrors(benchmark::State& state) {
    TJobListModel model(English());
    Fill(model);
    for (int row = 0; row < model.Count(); ++row) {
        model.SetJobStatus(model.HandleAt(row), TJobState::Terminated);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.HasErrors());
    }
}
BENCHMARK(BM_HasErrors)->Unit(benchmark::kMicrosecond);

// A progress message: the handle's row is looked up and the cell written.
void BM_SetJobProgress(benchmark::State& state) {
    TJobListModel model(English());
    Fill(model);
    const TJobHandle last = model.HandleAt(kJobs - 1);
    int percent = 0;
    for (auto _ : state) {
        model.SetJobProgress(last, ++percent % 101);
    }
}
BENCHMARK(BM_SetJobProgress)->Unit(benchmark::kNanosecond);

// One write of the journal, as after a change of a job's state: the whole list as text, then the
// file replaced whole (synced). The UI thread spends this at most once a second.
void BM_JournalWrite(benchmark::State& state) {
    TJobListModel model(English());
    Fill(model);
    const QTemporaryDir folder;
    TJobJournal journal(model, folder.filePath(QStringLiteral("Queue.xml")), [] { return true; });
    const TJobHandle first = model.HandleAt(0);
    bool done = false;
    for (auto _ : state) {
        done = !done;
        model.SetJobStatus(first, done ? TJobState::Done : TJobState::Ready);
        journal.Flush();
    }
}
BENCHMARK(BM_JournalWrite)->Unit(benchmark::kMillisecond);

} // namespace
