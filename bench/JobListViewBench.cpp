// The job list on screen with 10 000 jobs while five of them report progress every 10 ms: how
// busy the user-interface thread is and how often the list repaints.
//
//   quorell-bench-joblist-view [--seconds N] [--rows N] [--flush-each] [--screenshot FILE.png]
//
// --flush-each tells views of every progress message at once (what the list did before progress
// was gathered), for comparison. --screenshot saves a picture of the window with rows in mixed
// states when the run ends.
#include "joblist/JobListModel.h"
#include "widgets/JobListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kDefaultJobs = 10'000;
constexpr int kRunning = 5;
constexpr int kReportMs = 10;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++Paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

std::unique_ptr<TTreeViewRecord> MakeJob(int i) {
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename =
        QStringLiteral("/home/user/Videos/Holiday 2023/clip %1.mp4").arg(i, 5, 10, QChar('0'));
    record->VideoInfo.DurationMSec = 205'480 + i * 1000;
    record->VideoInfo.FrameSize = QStringLiteral("1920x1080");
    return record;
}

struct TRun {
    double Wall = 0;
    double Cpu = 0;
    int Paints = 0;
    int Changes = 0;
    long Messages = 0;
};

// Lets the event loop run for the time given, with or without the progress messages.
TRun Measure(TJobListModel& model, const std::vector<TJobHandle>& running, QWidget& viewport,
             double seconds, bool progress, bool flushEach) {
    TPaintCounter counter;
    viewport.installEventFilter(&counter);
    TRun run;
    const QMetaObject::Connection changes =
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&run] { ++run.Changes; });
    QTimer reports;
    int tick = 0;
    QObject::connect(&reports, &QTimer::timeout, [&] {
        ++tick;
        for (size_t i = 0; i < running.size(); ++i) {
            // Each job moves at its own pace, as encoders do.
            model.SetJobProgress(running[i], (tick * static_cast<int>(i + 1) / 7) % 101);
            ++run.Messages;
            if (flushEach) {
                model.FlushProgress();
            }
        }
    });
    if (progress) {
        reports.start(kReportMs);
    }
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu = CpuSeconds();
    wall.start();
    loop.exec();
    run.Wall = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    run.Cpu = CpuSeconds() - cpu;
    reports.stop();
    QObject::disconnect(changes);
    viewport.removeEventFilter(&counter);
    run.Paints = counter.Paints;
    return run;
}

void Print(const char* name, const TRun& run) {
    std::printf("%-28s cpu %6.3f s / wall %6.3f s = %5.2f %% of a core; %5.1f repaints/s; "
                "%6.1f model changes/s; %ld progress messages\n",
                name, run.Cpu, run.Wall, 100.0 * run.Cpu / run.Wall, run.Paints / run.Wall,
                run.Changes / run.Wall, run.Messages);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    double seconds = 5;
    bool flushEach = false;
    QString screenshot;
    int jobCount = kDefaultJobs;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            seconds = args[++i].toDouble();
        } else if (args[i] == QLatin1String("--flush-each")) {
            flushEach = true;
        } else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
        } else if (args[i] == QLatin1String("--rows") && i + 1 < args.size()) {
            jobCount = qMax(0, args[++i].toInt());
        }
    }

    TXMLLanguage english(QStringLiteral(QUORELL_APP_DIR "/Lang"));
    english.LoadLanguage(QStringLiteral("English"));
    TJobListModel model(english);
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    for (int i = 0; i < jobCount; ++i) {
        records.push_back(MakeJob(i));
    }
    const std::vector<TJobHandle> jobs = model.AddRecordsToList(std::move(records));
    // Rows in every state near the top, where they are seen; the five running jobs among them.
    const TJobState kTop[] = {TJobState::Converting, TJobState::Done,   TJobState::Converting,
                              TJobState::Failed,     TJobState::Paused, TJobState::Converting,
                              TJobState::Converting, TJobState::Queued, TJobState::Converting};
    std::vector<TJobHandle> running;
    const size_t top = std::min(std::size(kTop), jobs.size());
    for (size_t i = 0; i < top; ++i) {
        model.SetJobStatus(jobs[i], kTop[i]);
        if (kTop[i] == TJobState::Converting && running.size() < kRunning) {
            running.push_back(jobs[i]);
        }
    }
    for (size_t i = top; i < jobs.size(); ++i) {
        model.SetJobStatus(jobs[i], TJobState::Ready);
    }
    const auto progress = [&](size_t row, int percent) {
        if (row < jobs.size()) {
            model.SetJobProgress(jobs[row], percent);
        }
    };
    progress(1, 100);
    progress(3, 37);
    progress(4, 62);
    model.FlushProgress();

    TJobListView view(model);
    view.resize(760, 420);
    view.ApplyTexts();
    view.setColumnHidden(TreeListColFrameSize, false);
    view.show();
    QApplication::processEvents();

    std::printf("%d rows, %zu jobs reporting every %d ms%s\n", jobCount, running.size(), kReportMs,
                flushEach ? ", every message told to views at once" : "");
    Print("idle (no progress)", Measure(model, running, *view.viewport(), 2, false, flushEach));
    Print("five jobs reporting",
          Measure(model, running, *view.viewport(), seconds, true, flushEach));
    if (!screenshot.isEmpty()) {
        model.FlushProgress();
        QApplication::processEvents();
        if (!view.grab().save(screenshot)) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(screenshot));
            return 1;
        }
        std::printf("saved %s\n", qPrintable(screenshot));
    }
    return 0;
}
