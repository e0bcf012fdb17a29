/*
 * Turns the rows of a run's jobs into one percentage and into the counts at its end. Nothing is
 * added up between calls: both methods look the jobs up in the list again, so a changed or deleted
 * row shows in the next answer.
 */
#include "RunProgress.h"

#include "joblist/JobListModel.h"

#include <algorithm>
#include <optional>

namespace {

// The job's share of the run as its row shows it; nothing for a job that ended without converting.
std::optional<int> JobPercent(TJobState status, int progress) {
    switch (status) {
    case TJobState::Done:
        return 100;
    case TJobState::Failed:
    case TJobState::Terminated:
        return std::nullopt;
    case TJobState::Converting:
    case TJobState::Paused:
    case TJobState::Terminating:
        // The clamp keeps a reported value outside 0 to 100 from distorting the mean.
        return progress == TJobListModel::NoProgress ? 0 : std::clamp(progress, 0, 100);
    case TJobState::None:
    case TJobState::Ready:
    case TJobState::Queued:
        break;
    }
    return 0;
}

} // namespace

int TRunProgress::OverallPercent(const TJobListModel& list) const {
    if (!m_running) {
        return NoRun;
    }
    qint64 sum = 0;
    qint64 count = 0;
    for (const TJobHandle job : m_jobs) {
        const int row = list.RowOf(job);
        if (row < 0) {
            continue;
        }
        if (const std::optional<int> percent =
                JobPercent(list.StatusAt(row), list.ProgressAt(row))) {
            // A job without a percentage enters neither sum nor count: 100, 50 and a failed job
            // give 150 / 2 = 75.
            sum += *percent;
            ++count;
        }
    }
    // Rounded down, so 100 only when every job is done.
    return count == 0 ? NoRun : static_cast<int>(sum / count);
}

TRunCounts TRunProgress::Counts(const TJobListModel& list) const {
    TRunCounts counts;
    for (const TJobHandle job : m_jobs) {
        const TJobState status = list.JobStatus(job);
        if (status == TJobState::Done) {
            ++counts.Converted;
        } else if (status == TJobState::Failed) {
            ++counts.Failed;
        }
    }
    return counts;
}
