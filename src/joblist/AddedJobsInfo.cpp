/*
 * Feeds new rows into the job list in slices and fills in their missing media information in
 * rounds of background queries. Records pass from the waiting queue into the model; the handles
 * that come back without information go into a second queue, from which each round takes its
 * files. The end of a round starts the next one through the event loop, until no readable file is
 * left. Slices and rounds run independently, and cancelling ends both.
 */
#include "AddedJobsInfo.h"

#include "engine/MediaQueries.h"
#include "joblist/JobListModel.h"
#include "support/DebugLog.h"

#include <QStringList>
#include <algorithm>

namespace {

// A record counts as having information as soon as it differs from a default-constructed
// TVideoInfo.
bool CarriesInfo(const TTreeViewRecord& record) {
    return record.VideoInfo != TVideoInfo{};
}

} // namespace

TAddedJobsInfo::TAddedJobsInfo(TJobListModel& jobs, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_sliceTimer(new QTimer(this)) {
    m_sliceTimer->setSingleShot(true);
    // An interval of zero fires on the next turn of the event loop. The timer is single-shot, so
    // each slice starts it again while records remain.
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, &TAddedJobsInfo::AddSlice);
}

// Defined here because destroying the unique_ptr needs the complete TMediaQueries, which the
// header only declares.
TAddedJobsInfo::~TAddedJobsInfo() = default;

void TAddedJobsInfo::Add(std::vector<std::unique_ptr<TTreeViewRecord>> records) {
    for (auto& record : records) {
        if (record) {
            m_waiting.push_back(std::move(record));
        }
    }
    // A running timer means an earlier list is still being added; the new records then wait behind
    // it, which keeps the order.
    if (!m_sliceTimer->isActive()) {
        AddSlice();
    }
}

void TAddedJobsInfo::AddSlice() {
    std::vector<std::unique_ptr<TTreeViewRecord>> slice;
    // With 4500 records the slices hold 2000, 2000 and 500.
    const size_t count = std::min(m_waiting.size(), static_cast<size_t>(SliceSize));
    slice.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        slice.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    }
    std::vector<TJobHandle> added = m_jobs.AddRecordsToList(std::move(slice));
    if (!m_waiting.empty()) {
        m_sliceTimer->start();
    }
    std::erase_if(added, [this](TJobHandle job) {
        const TTreeViewRecord* record = m_jobs.Record(job);
        return record == nullptr || CarriesInfo(*record);
    });
    if (!added.empty()) {
        Read(added);
    }
}

void TAddedJobsInfo::Read(const std::vector<TJobHandle>& jobs) {
    m_queue.insert(m_queue.end(), jobs.begin(), jobs.end());
    // A round that is running picks up the new handles when it ends, so there is never more than
    // one set of queries.
    if (!m_queries) {
        StartRound();
    }
}

void TAddedJobsInfo::Cancel() {
    m_waiting.clear();
    m_sliceTimer->stop();
    m_queue.clear();
    m_round.clear();
    m_queries.reset();
    // The end of the cancelled round may already be posted to the event loop; the new number makes
    // it stale.
    ++m_roundId;
}

void TAddedJobsInfo::StartRound() {
    ++m_roundId;
    m_round.clear();
    m_next = 0;
    QStringList files;
    // Skipped rows do not count: 20 readable rows give rounds of 16 and 4, however many unreadable
    // ones lie between them.
    while (!m_queue.empty() && files.size() < RoundSize) {
        const TJobHandle job = m_queue.front();
        m_queue.pop_front();
        const TTreeViewRecord* record = m_jobs.Record(job);
        // Deleted meanwhile, carrying its information, or nothing to read: a missing file, or
        // one that is no regular file (the query would wait on a pipe).
        if (record == nullptr || CarriesInfo(*record) || !FileStampOf(record->Filename).Valid()) {
            continue;
        }
        m_round.push_back(job);
        files << record->Filename;
    }
    if (files.isEmpty()) {
        emit AllRead();
        return;
    }
    m_queries = std::make_unique<TMediaQueries>(m_encoder, files, TMediaQueries::DefaultWorkers());
    m_queries->Start(
        [this](TMediaQueries::TResult&& result) {
            // Results are matched to rows by position, so the counter must advance for failed and
            // deleted rows too. The file name is compared as well before anything is written.
            const TJobHandle job = m_next < m_round.size() ? m_round[m_next] : 0;
            ++m_next;
            const TTreeViewRecord* record = m_jobs.Record(job);
            if (record == nullptr || record->Filename != result.File) {
                return;
            }
            if (!result.Ok) {
                Log(QStringLiteral("No media information read for ") + result.File);
                return;
            }
            m_jobs.SetJobInfo(job, result.Read.Info, result.Read.Stamp);
            emit InfoRead(job);
        },
        // The round's object cannot go inside its own handler: the next round starts from the
        // loop, unless a cancel ended this one meanwhile.
        [this, round = m_roundId] {
            QMetaObject::invokeMethod(
                this,
                [this, round] {
                    if (round == m_roundId) {
                        EndRound();
                    }
                },
                Qt::QueuedConnection);
        });
}

void TAddedJobsInfo::EndRound() {
    // The finished queries go first: if StartRound finds nothing to read, the pointer must be null
    // so that a later Read starts a round again.
    m_queries.reset();
    StartRound();
}
