#pragma once

#include "joblist/JobStatus.h"
#include "joblist/TreeViewRecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

// Columns of the job list, in the order in which they stand at first.
enum TJobColumn {
    TreeListColFilename = 0, // file name part of the record's Filename
    TreeListColFrameSize,    // FrameSize of the media information
    TreeListColDuration,     // duration text of DurationMSec
    TreeListColProgress,     // 0 to 100, or no value
    TreeListColStatus,       // status text
    TreeListColFileSize,     // size text of the input file, measured when the row was made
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
}};

// The job list: one row per job, in the order in which jobs are started. Each row owns its record
// and is addressed by a handle that stays valid while rows move and is never reused, so a late
// message for a deleted row is ignored. Every operation runs on the user-interface thread.
class TJobListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The job's handle, as qulonglong, in every column.
    static constexpr int JobHandleRole = Qt::UserRole + 1;
    // The Progress cell when it holds no value.
    static constexpr int NoProgress = -1;

    // Asked before rows are deleted, with the question's text; true means Yes.
    using TConfirm = std::function<bool(const QString& question)>;
    // The number of live conversion workers.
    using TWorkerCounter = std::function<int()>;

    explicit TJobListModel(const TXMLLanguage& language = XMLLanguage(), QObject* parent = nullptr);
    ~TJobListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Tells views that the captions changed after a language switch.
    void RetranslateHeaders();

    // The source of the live worker count; without one, rows with a worker are counted.
    void SetWorkerCounter(TWorkerCounter counter);

    // Appends a row for a filled record and takes it. The Status cell starts with the record's
    // Status, the Progress cell with 100 when that status in upper case is the OK text, and the
    // file size is measured now. Returns the row's handle (0 for no record).
    TJobHandle AddRecordToList(std::unique_ptr<TTreeViewRecord> record);
    // The same for several records at once, in order, in one insertion; null records are skipped.
    std::vector<TJobHandle> AddRecordsToList(std::vector<std::unique_ptr<TTreeViewRecord>> records);

    int Count() const { return static_cast<int>(m_rows.size()); }

    // Row and handle lookups; 0, -1 or null for what does not exist.
    TJobHandle HandleAt(int row) const;
    int RowOf(TJobHandle handle) const;
    TTreeViewRecord* Record(TJobHandle handle) const;
    TTreeViewRecord* RecordAt(int row) const;

    // Cell values of a row.
    QString StatusAt(int row) const;
    QString JobStatus(TJobHandle handle) const;
    int ProgressAt(int row) const;
    int JobProgress(TJobHandle handle) const;
    // True when the row's Status cell is the current text of the state.
    bool RowHasStatus(int row, TJobStatus status) const;

    // The current language's text of a state.
    QString StatusText(TJobStatus status) const { return JobStatusText(status, m_language); }

    // Writes the Status cell; an empty text clears it. Unknown handles are ignored.
    void SetJobStatus(TJobHandle handle, const QString& text);
    // Stores the error text in the record and shows the Error status.
    void SetJobError(TJobHandle handle, const QString& text);
    // Writes the Progress cell (clamped to 0..100, or NoProgress). A handle of 0 or of a row that
    // no longer exists is ignored.
    void SetJobProgress(TJobHandle handle, int percent);
    // Sets or clears the record's worker.
    void SetJobWorker(TJobHandle handle, TConverterThread* worker);

    bool HasWorker(TJobHandle handle) const;
    bool HasWorkerAt(int row) const;
    bool AnyWorkerRunning() const;
    // Some row's Status cell is the Error text.
    bool HasErrors() const;
    // Some row's record is not Converted.
    bool AnyJobNotConverted() const;

    // Before a list is saved: every record's Status takes its row's Status cell text.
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

private:
    struct TJobRow {
        TJobHandle Handle = 0;
        std::unique_ptr<TTreeViewRecord> Record;
        QString NameCell;
        QString DurationCell;
        QString SizeCell;
        QString StatusCell;
        int Progress = NoProgress;
    };

    TJobRow MakeRow(std::unique_ptr<TTreeViewRecord> record) const;
    void SwapRows(int row, int other);
    // Deletes the rows given in descending order, one contiguous block at a time.
    int DeleteRows(const std::vector<int>& descendingRows);
    void RebuildIndex() const;
    void EmitCellChanged(int row, int column);

    const TXMLLanguage& m_language;
    TWorkerCounter m_workerCounter;
    std::vector<TJobRow> m_rows;
    // Row of each handle; rebuilt on the next lookup after rows were deleted.
    mutable QHash<TJobHandle, int> m_rowOfHandle;
    mutable bool m_indexStale = false;
};
