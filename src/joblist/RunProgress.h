#pragma once

#include "joblist/TreeViewRecord.h"

#include <QSet>

class TJobListModel;

// How a run's jobs ended.
struct TRunCounts {
    int Converted = 0;
    int Failed = 0;
    bool operator==(const TRunCounts&) const = default;
};

// The jobs of one run and what can be read from them: the overall percentage while it goes on and
// the counts at its end. Rows deleted meanwhile no longer count.
class TRunProgress {
public:
    void Begin() {
        m_jobs.clear();
        m_running = true;
    }
    void Add(TJobHandle job) { m_jobs.insert(job); }
    void End() { m_running = false; }
    bool Running() const { return m_running; }

    // The mean of the jobs' percentages as their rows show them: a converted job counts as 100, a
    // waiting one as 0, and a job that failed or was stopped no longer counts (it has nothing left
    // to do, and its row shows no finished work). NoRun when no run goes on or none of its jobs is
    // left.
    int OverallPercent(const TJobListModel& list) const;
    TRunCounts Counts(const TJobListModel& list) const;

    static constexpr int NoRun = -1;

private:
    QSet<TJobHandle> m_jobs;
    bool m_running = false;
};
