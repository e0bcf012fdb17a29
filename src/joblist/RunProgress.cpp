#include "RunProgress.h"

#include "joblist/JobListModel.h"

#include <algorithm>
#include <optional>

namespace {

// The job's share of the run as its row shows it; nothing for a job that ended without converting.
std::optional<int> JobPercent(TJobStatus status, int progress) {
    switch (status) {
    case TJobStatus::OK:
        return 100;
    case TJobStatus::Error:
    case TJobStatus::Terminated:
        return std::nullopt;
    case TJobStatus::Converting:
    case TJobStatus::Paused:
    case TJobStatus::Terminating:
        return progress == TJobListModel::NoProgress ? 0 : std::clamp(progress, 0, 100);
    case TJobStatus::None:
    case TJobStatus::Ready:
    case TJobStatus::Queued:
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
        const TJobStatus status = list.JobStatus(job);
        if (status == TJobStatus::OK) {
            ++counts.Converted;
        } else if (status == TJobStatus::Error) {
            ++counts.Failed;
        }
    }
    return counts;
}
