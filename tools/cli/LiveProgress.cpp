/*
 * Draws the progress of running jobs to a stream whenever the job list's data changes. On a
 * terminal the changes are gathered by a timer and the block of live lines at the bottom is erased
 * and drawn again; elsewhere lines are only added. Redraw does both, and remembers how many live
 * lines it left, which jobs have had their final line and which quarter was last told.
 */
#include "LiveProgress.h"

#include "ProgressBar.h"

#include "joblist/JobListModel.h"

#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kRedrawMs = 100;

TJobState StatusOf(const QModelIndex& job) {
    return static_cast<TJobState>(job.data(TJobListModel::StatusRole).toInt());
}

bool HasEnded(TJobState status) {
    return status == TJobState::Done || status == TJobState::Failed ||
           status == TJobState::Terminated;
}

} // namespace

LiveProgress::LiveProgress(const TJobListModel& jobs, std::FILE* stream)
    : jobs_(jobs), stream_(stream), terminal_(isatty(fileno(stream)) != 0) {
    // Single shot: the timer runs only after a change, so an idle list causes no drawing.
    timer_.setSingleShot(true);
    timer_.setInterval(kRedrawMs);
    connect(&timer_, &QTimer::timeout, this, &LiveProgress::Redraw);
    connect(&jobs_, &QAbstractItemModel::dataChanged, this, &LiveProgress::Refresh);
}

void LiveProgress::Write(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream_);
}

QString LiveProgress::Line(int row) const {
    const TTreeViewRecord* record = jobs_.RecordAt(row);
    const QModelIndex job = jobs_.index(row, 0);
    const TJobState status = StatusOf(job);
    const int progress = job.data(TJobListModel::ProgressRole).toInt();
    const int64_t duration = record->VideoInfo.DurationMSec;
    // The position is worked out from the percentage: 25 percent of 200000 ms gives 50000 ms.
    const int64_t position = duration > 0 && progress > 0 ? duration * progress / 100 : 0;
    // With neither a duration nor any progress the percentage is unknown and passed as -1; a
    // negative progress with a known duration shows as 0.
    const int percent = duration > 0 || progress > 0 ? std::max(progress, 0) : -1;
    QString line =
        ProgressBar::Line(percent, position, duration, QFileInfo(record->Filename).fileName()) +
        QStringLiteral("  ") + jobs_.index(row, TreeListColStatus).data().toString();
    if (status == TJobState::Done) {
        line += QStringLiteral(": ") + record->OutputFile;
    } else if (status == TJobState::Failed) {
        // The first non-empty line of the error is left out and the rest joined: "A\r\nB\r\nC"
        // shows as "B / C".
        const QStringList lines = job.data(TJobListModel::ErrorRole)
                                      .toString()
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        line += QStringLiteral(": ") + lines.mid(1).join(QStringLiteral(" / "));
    }
    return line;
}

void LiveProgress::Refresh() {
    if (terminal_) {
        // A running timer is not started again, or a steady flow of changes would keep putting the
        // drawing off.
        if (!timer_.isActive()) {
            timer_.start();
        }
        return;
    }
    Redraw();
}

void LiveProgress::Redraw() {
    QString out;
    if (terminal_) {
        for (int i = 0; i < drawnLines_; ++i) {
            // Moves the cursor to the start of the line above and erases that line, once for each
            // live line drawn last time.
            out += QStringLiteral("\033[F\033[K");
        }
    }
    QStringList live;
    for (int row = 0; row < jobs_.Count(); ++row) {
        const TJobHandle job = jobs_.HandleAt(row);
        // A job that has ended but still has its worker stays among the live lines; its final line
        // waits until the worker is gone.
        if (HasEnded(StatusOf(jobs_.index(row, 0))) && !jobs_.HasWorkerAt(row)) {
            if (!finished_.contains(job)) {
                finished_.insert(job);
                out += Line(row) + '\n';
            }
            continue;
        }
        if (!jobs_.HasWorkerAt(row)) {
            continue;
        }
        if (terminal_) {
            live << Line(row);
            continue;
        }
        const int progress = jobs_.index(row, 0).data(TJobListModel::ProgressRole).toInt();
        // Whole division gives the step: 49 percent is 1, 50 percent is 2. A job without an entry
        // yet gets a line at once, which announces its start.
        const int quarter = std::max(progress, 0) / 25;
        const auto last = lastQuarter_.constFind(job);
        if (last == lastQuarter_.constEnd() || *last != quarter) {
            lastQuarter_.insert(job, quarter);
            out += Line(row) + '\n';
        }
    }
    // Live lines come after the final ones, so they are the lowest lines and the next redraw
    // erases only them.
    for (const QString& line : live) {
        out += line + '\n';
    }
    drawnLines_ = static_cast<int>(live.size());
    Write(out);
    std::fflush(stream_);
}

void LiveProgress::Clear() {
    timer_.stop();
    // Drawn once more before erasing, so that a job that ended while the timer was pending still
    // gets its final line.
    Redraw();
    if (terminal_) {
        QString out;
        for (int i = 0; i < drawnLines_; ++i) {
            out += QStringLiteral("\033[F\033[K");
        }
        drawnLines_ = 0;
        Write(out);
        std::fflush(stream_);
    }
}
