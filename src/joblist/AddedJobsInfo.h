#pragma once

#include "joblist/TreeViewRecord.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

class TJobListModel;
class TMediaQueries;

// Adds the rows of a long list in slices, so the window keeps answering, and reads the media
// information of rows that were added without it (a file handed over from outside, the rows of a
// text batch list or of an XML list that carries none) in the background:
// the encoder's information queries run a few at a time on threads of their own, and each result
// is written into its row through the model, on the thread of the model. A row deleted meanwhile
// is skipped; a row that carries information already is left alone.
class TAddedJobsInfo : public QObject {
    Q_OBJECT

public:
    explicit TAddedJobsInfo(TJobListModel& jobs, QObject* parent = nullptr);
    // Stops the queries that run and waits for them.
    ~TAddedJobsInfo() override;
    TAddedJobsInfo(const TAddedJobsInfo&) = delete;
    TAddedJobsInfo& operator=(const TAddedJobsInfo&) = delete;

    // The encoder to ask; empty for the one in the application folder.
    void SetEncoder(const QString& encoder) { m_encoder = encoder; }

    // Appends the records to the list: the first slice at once, then one slice per turn of the
    // event loop. The rows that carry no media information are read (below).
    void Add(std::vector<std::unique_ptr<TTreeViewRecord>> records);
    static constexpr int SliceSize = 2000;
    // The number of records still waiting to be added.
    int Waiting() const { return static_cast<int>(m_waiting.size()); }

    // Queues the rows whose information is to be read.
    void Read(const std::vector<TJobHandle>& jobs);
    // Stops the queries that run and forgets the queue and the records still waiting.
    void Cancel();
    // Nothing waits to be added, queued or read.
    bool Idle() const { return m_waiting.empty() && !m_queries && m_queue.empty(); }

    // How many rows one round of queries takes at most (as many run at once as there are cores),
    // so rows deleted while they wait are never asked about.
    static constexpr int RoundSize = 16;

signals:
    // The information of the job was written into its row.
    void InfoRead(TJobHandle job);
    // The queue has run empty.
    void AllRead();

private:
    void AddSlice();
    void StartRound();
    void EndRound();

    TJobListModel& m_jobs;
    QString m_encoder;
    std::deque<std::unique_ptr<TTreeViewRecord>> m_waiting;
    QTimer* m_sliceTimer;
    std::deque<TJobHandle> m_queue;
    // The round that runs: its rows, in the order of its files, and the next one to be handed out.
    std::vector<TJobHandle> m_round;
    size_t m_next = 0;
    // Counts the rounds, so the end of one that was cancelled starts no other.
    quint64 m_roundId = 0;
    std::unique_ptr<TMediaQueries> m_queries;
};
