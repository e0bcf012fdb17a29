// A long batch list loaded into the job list on screen: how long until every row is in, how long
// the user-interface thread was held at most in one go (the window answers nothing meanwhile), and
// how much the process grew.
//
//   quorell-bench-batch-load [--rows N] [--text] [--whole]
//
// By default the rows are added in slices, as the window adds a list handed over from outside;
// --whole adds them all in one insertion, as it did before, for comparison. --text writes and reads
// the text form instead of the XML form.
#include "joblist/AddedJobsInfo.h"
#include "joblist/BatchFiles.h"
#include "joblist/JobListModel.h"
#include "widgets/JobListView.h"

#include "ResidentMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// A list of `rows` jobs in the given form, written as the window writes it.
void WriteList(const QString& path, int rows) {
    TJobListModel source;
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    for (int i = 0; i < rows; ++i) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename =
            QStringLiteral("/home/user/Videos/Holiday 2023/clip %1.mp4").arg(i, 6, 10, QChar('0'));
        record->Status = source.StatusText(TJobState::Ready);
        record->VideoInfo.DurationMSec = 205'480;
        record->VideoInfo.Duration = QStringLiteral("00:03:25.480");
        record->VideoInfo.FrameSize = QStringLiteral("1920x1080");
        records.push_back(std::move(record));
    }
    source.AddRecordsToList(std::move(records));
    SaveBatch(source, path);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int rows = 100'000;
    bool text = false;
    bool whole = false;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--rows") && i + 1 < args.size()) {
            rows = args[++i].toInt();
        } else if (args[i] == QStringLiteral("--text")) {
            text = true;
        } else if (args[i] == QStringLiteral("--whole")) {
            whole = true;
        }
    }
    QTemporaryDir dir;
    const QString path =
        dir.filePath(text ? QStringLiteral("list.txt") : QStringLiteral("list.xml"));
    WriteList(path, rows);

    TJobListModel jobs;
    TJobListView view(jobs);
    view.resize(900, 600);
    view.show();
    TAddedJobsInfo feed(jobs);
    QApplication::processEvents();

    // The longest gap between two turns of a 5 ms timer is the longest the window was held.
    QElapsedTimer sinceTick;
    qint64 longestHold = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestHold = std::max(longestHold, sinceTick.restart()); });
    const double before = ResidentMb();
    double peak = before;
    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticks.start();
    QTimer::singleShot(0, [&] {
        if (whole) {
            LoadBatch(jobs, path);
        } else {
            TBatchRead read;
            ReadBatch(jobs, path, BatchFormOf(path), read);
            feed.Add(std::move(read.Records));
        }
    });
    while (jobs.Count() < rows) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        peak = std::max(peak, ResidentMb());
    }
    const qint64 allIn = total.elapsed();
    // The view lays out and paints the rows it shows.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    longestHold = std::max(longestHold, sinceTick.elapsed());
    peak = std::max(peak, ResidentMb());
    std::printf("%d rows (%s, %s): all in after %lld ms, window held at most %lld ms at once, "
                "grew by %.0f MB (peak %.0f MB over the start)\n",
                rows, text ? "text" : "XML", whole ? "one insertion" : "in slices",
                static_cast<long long>(allIn), static_cast<long long>(longestHold),
                ResidentMb() - before, peak - before);
    return 0;
}
