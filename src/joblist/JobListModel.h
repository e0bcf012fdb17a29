#pragma once

#include "engine/JobLog.h"
#include "engine/JobRate.h"
#include "joblist/JobStatus.h"
#include "joblist/TreeViewRecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

// Columns of the job list, in the order in which they stand at first.
enum TJobColumn {
    TreeListColFilename = 0,  // file name part of the record's Filename
    TreeListColFrameSize,     // FrameSize of the media information
    TreeListColDuration,      // duration text of DurationMSec
    TreeListColProgress,      // 0 to 100, or no value
    TreeListColStatus,        // text of the job's state
    TreeListColFileSize,      // size text of the input file, measured when the row was made
    TreeListColEstimatedSize, // expected output size of a job not started ("≈ 12.3 MB")
    JobColumnCount
};

// How a column is first shown; the view applies this before any saved layout.
struct TJobColumnInfo {
    const char* CaptionKey;
    bool ShownAtFirst;
    int InitialWidth;
};
inline constexpr std::array<TJobColumnInfo, JobColumnCount> kJobColumns{{
    {"cScolFilename", true, 179},
    {"cScolFrameSize", false, 65},
    {"cScolDuration", true, 145},
    {"cScolProgress", true, 101},
    {"cScolStatus", true, 91},
    {"cScolFileSize", false, 55},
    {"cScolEstimatedSize", true, 90},
}};

// The job list: one row per job, in the order in which jobs are started. Each row owns its record
// and keeps its job's state and progress as values; it is addressed by a handle that stays valid
// while rows move and is never reused, so a late message for a deleted row is ignored. Texts are
// made from the state only for the Status column and for batch lists, so the language never changes
// what a rule decides. Which rows have a worker is asked of the scheduler. Every operation runs on
// the user-interface thread.
class TJobListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Roles answered in every column, beside the display texts: the job's handle (qulonglong), its
    // state (TJobState as int), its progress (int, NoProgress when none) and its error text.
    static constexpr int JobHandleRole = Qt::UserRole + 1;
    static constexpr int StatusRole = Qt::UserRole + 2;
    static constexpr int ProgressRole = Qt::UserRole + 3;
    static constexpr int ErrorRole = Qt::UserRole + 4;
    // The time a converting job still needs, as a short text ("4:07"); empty without an estimate.
    // The Progress cell's tool tip says the time left and the speed in words.
    static constexpr int TimeLeftRole = Qt::UserRole + 5;
    // The raw value a column sorts by: the estimated bytes (qlonglong, 0 when none is shown) in
    // the Estimated size column, the display value in the others.
    static constexpr int SortRole = Qt::UserRole + 6;
    // The text the Estimated size column shows while a job's sample encodes are still to come.
    static constexpr QStringView SamplingText = u"\u2026";
    // The progress of a job that has none to show.
    static constexpr int NoProgress = -1;

    // Asked before rows are deleted, with the question's text; true means Yes.
    using TConfirm = std::function<bool(const QString& question)>;
    // The number of live conversion workers.
    using TWorkerCounter = std::function<int()>;
    // Whether a job has a worker.
    using TWorkerLookup = std::function<bool(TJobHandle job)>;

    explicit TJobListModel(const TXMLLanguage& language = XMLLanguage(), QObject* parent = nullptr);
    ~TJobListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Tells views that the captions and the status texts changed after a language switch.
    void Retranslate();

    // Where the list learns which jobs have a worker and how many workers live (the scheduler).
    // Without a lookup no job has a worker; without a counter, a worker runs while some row has
    // one.
    void SetWorkerQueries(TWorkerLookup hasWorker, TWorkerCounter liveWorkers = {});

    // Appends a row for a filled record and takes it. The row's state is the state whose current
    // text is the record's Status; a Status that names no state gives no state, and the Status
    // column then shows that text as it is until the state next changes. The Progress cell starts
    // with 100 when the Status in upper case is the OK text, and the file size is measured now.
    // Returns the row's handle (0 for no record).
    TJobHandle AddRecordToList(std::unique_ptr<TTreeViewRecord> record);
    // The same for several records at once, in order, in one insertion; null records are skipped.
    std::vector<TJobHandle> AddRecordsToList(std::vector<std::unique_ptr<TTreeViewRecord>> records);

    int Count() const { return static_cast<int>(m_rows.size()); }

    // Row and handle lookups; 0, -1 or null for what does not exist.
    TJobHandle HandleAt(int row) const;
    int RowOf(TJobHandle handle) const;
    TTreeViewRecord* Record(TJobHandle handle) const;
    TTreeViewRecord* RecordAt(int row) const;

    // State and progress of a row or job; None and NoProgress for what does not exist.
    TJobState StatusAt(int row) const;
    TJobState JobStatus(TJobHandle handle) const;
    int ProgressAt(int row) const;
    int JobProgress(TJobHandle handle) const;
    // The text the Status column shows for a row.
    QString StatusTextAt(int row) const;

    // The language the list's texts come from.
    const TXMLLanguage& Language() const { return m_language; }

    // The current language's text of a state.
    QString StatusText(TJobState status) const { return JobStatusText(status, m_language); }

    // Changes a job's state by an event (see Next in JobState.h): the state and what goes with it
    // (Queue and Reset clear the error text; a state other than Converting, Paused or Terminating
    // forgets the rate) change at once, told to views by one change of the row. An event the
    // state does not allow changes nothing: it is logged and told by JobEventRefused, and false
    // is returned. Unknown handles are ignored (false).
    bool ApplyJobEvent(TJobHandle handle, TJobEvent event);
    // The Fail event with its reason: the record's error text and the state Failed change
    // together.
    bool SetJobError(TJobHandle handle, const QString& text);
    // Puts a job in a state outright, as a row made from a record is put: for setting up a list,
    // not for running jobs, whose states change only by events. Unknown handles are ignored.
    void SetJobStatus(TJobHandle handle, TJobState status);
    // Keeps media information read for a job (with the file's stamp when it was read) and shows
    // its frame size and duration; the file size is measured again. Unknown handles are ignored.
    void SetJobInfo(TJobHandle handle, const TVideoInfo& info, const TFileStamp& stamp);
    // A job's expected output size, kept in its record; the Estimated size column shows it for a
    // job that waits to be started (ShowsEstimate). Unknown handles are ignored (and give an
    // unknown estimate).
    void SetJobEstimate(TJobHandle handle, const TSizeEstimate& estimate);
    TSizeEstimate JobEstimate(TJobHandle handle) const;
    // Whether a job in the state shows its estimate: Ready, or reset while nothing runs.
    static bool ShowsEstimate(TJobState status) {
        return status == TJobState::Ready || status == TJobState::None;
    }
    // Writes the Progress cell (clamped to 0..100, or NoProgress). A handle of 0 or of a row that
    // no longer exists is ignored. The value is kept at once, but views hear of progress only when
    // it is flushed, at most once per ProgressFlushMs, so many jobs reporting often cost a few
    // repaints a second; state changes are told at once, after the progress of their row that was
    // still waiting, so views learn of both in the order in which they happened.
    void SetJobProgress(TJobHandle handle, int percent);
    // Tells views now of the progress changed since the last flush: the Progress cell of each
    // changed row, or one range over the column when most rows changed.
    void FlushProgress();
    static constexpr int ProgressFlushMs = 150;
    // Keeps in a job's record the unfinished output its worker writes now (empty: none any more);
    // told by RecordChanged. Unknown handles are ignored.
    void SetJobUnfinishedOutput(TJobHandle handle, const QString& path);
    // Keeps a job's speed and time left, told to views with its progress. Shown only while the job
    // converts; a state other than Converting, Paused or Terminating forgets them.
    void SetJobRate(TJobHandle handle, const TJobRate& rate);
    TJobRate JobRate(TJobHandle handle) const;

    // What the job's last start does with each stream of its input ("video copied: ..."), shown
    // as the tool tip of its name and status; empty when it copies nothing or was not started.
    void SetJobStreams(TJobHandle handle, const QStringList& reasons);
    QStringList JobStreams(TJobHandle handle) const;

    // A job's log: the commands and the encoder's output of its last start, kept beside its row
    // and gone with it. Null for an unknown handle.
    const TJobLog* JobLog(TJobHandle handle) const;
    // Add to a job's log (JobLogAppended tells of it); a new start of a job clears its log first.
    // Unknown handles are ignored.
    void AddJobLogCommand(TJobHandle handle, const QString& program, const QStringList& arguments);
    void AddJobLogText(TJobHandle handle, const QString& text);
    void ClearJobLog(TJobHandle handle);

    bool HasWorker(TJobHandle handle) const;
    bool HasWorkerAt(int row) const;
    bool AnyWorkerRunning() const;
    // Some job's state is Error.
    bool HasErrors() const;
    // Some job's state is not Done.
    bool AnyJobNotConverted() const;

    // Before a list is saved: every record's Status takes the text its row's Status column shows,
    // and its Converted whether the row's state is Done.
    void RefreshRecordStatuses();
    // The records in list order.
    std::vector<const TTreeViewRecord*> Records() const;

    // Row commands. Move up puts the focused row in front of the one before it; move down puts the
    // row after the focused row in front of it. Both return the focused job's new row, or -1 when
    // nothing moved.
    bool CanMoveUp(int focusedRow) const;
    bool CanMoveDown(int focusedRow) const;
    int MoveUp(int focusedRow);
    int MoveDown(int focusedRow);

    // Deletes the selected rows that have no worker, last to first. Several rows are deleted only
    // after the confirmation says Yes; a single row without asking. Returns the number deleted.
    bool CanRemove(const QList<int>& selectedRows) const;
    int RemoveSelected(const QList<int>& selectedRows, const TConfirm& confirm);

    // Deletes every row after the confirmation says Yes; refused while any worker runs. A row that
    // still has a worker is kept. Returns the number deleted.
    bool CanClear() const;
    int ClearAll(const TConfirm& confirm);

signals:
    // A job's log grew or was cleared; an open view of it reads it again.
    void JobLogChanged(TJobHandle handle);
    // A value of a job's record that no column shows changed (its unfinished output).
    void RecordChanged(TJobHandle handle);
    // A job's media information was read (SetJobInfo).
    void JobInfoChanged(TJobHandle handle);
    // An event came that the job's state does not allow: a fault of the caller, which tests catch.
    void JobEventRefused(TJobHandle handle, TJobState state, TJobEvent event);

private:
    struct TJobRow {
        TJobHandle Handle = 0;
        std::unique_ptr<TTreeViewRecord> Record;
        QString NameCell;
        QString DurationCell;
        QString SizeCell;
        TJobState Status = TJobState::None;
        // A status text a record brought that names no state; shown until the state changes.
        QString KeptStatusText;
        int Progress = NoProgress;
        TJobRate Rate;
        TJobLog Log;
        QStringList Streams;
    };

    TJobRow MakeRow(std::unique_ptr<TTreeViewRecord> record, const TJobStatusTexts& texts) const;
    QString StatusTextOf(const TJobRow& row) const;
    // The Estimated size cell: the estimate of a job that shows one, the sampling mark while its
    // samples are to come, else nothing.
    QString EstimateTextOf(const TJobRow& row) const;
    // The Progress cell's tool tip: time left and speed of a converting job.
    QString RateToolTip(const TJobRow& row) const;
    // Marks the job's Progress cell for the next flush.
    void QueueProgressFlush(TJobHandle handle);
    void SwapRows(int row, int other);
    // Deletes the rows given in descending order, one contiguous block at a time.
    int DeleteRows(const std::vector<int>& descendingRows);
    void RebuildIndex() const;
    // Tells views that values of a row changed; the roles answered in every column change in all.
    void EmitRowChanged(int row, const QList<int>& roles);
    // Puts the row in the state, with what goes with it, and tells views of it in one change; the
    // error text changes too when given.
    void ChangeState(int row, TJobState state, const std::optional<QString>& error = {});
    // Tells views now of the job's waiting progress, if any.
    void FlushProgressOf(TJobHandle handle, int row);

    const TXMLLanguage& m_language;
    TWorkerLookup m_hasWorker;
    TWorkerCounter m_liveWorkers;
    std::vector<TJobRow> m_rows;
    // Row of each handle; rebuilt on the next lookup after rows were deleted.
    mutable QHash<TJobHandle, int> m_rowOfHandle;
    mutable bool m_indexStale = false;
    // Jobs whose progress changed since the last flush, and the timer that flushes them.
    QSet<TJobHandle> m_progressPending;
    QTimer* m_progressTimer = nullptr;
};
