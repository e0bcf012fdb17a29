/*
 * Keeps the jobs as a vector of rows and serves them to Qt views as a table. Views read through
 * data(), which picks cell texts cached in the row or makes status, estimate and rate texts on
 * demand. Callers name a job by handle, and RowOf turns it into a row through a hash that is
 * rebuilt after deletions. State changes meet in ChangeState, which tells views at once, while
 * progress and rate are stored at once but announced in batches by a timer. Workers are known only
 * through the callbacks given to SetWorkerQueries.
 */
#include "JobListModel.h"

#include "support/ByteSize.h"
#include "support/DebugLog.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"

#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

// Handles are unique in the whole process, so no two lists ever share one either.
std::atomic<TJobHandle> gNextHandle{1};

// Without a slash lastIndexOf gives -1, so mid starts at 0 and returns the whole path.
QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "m:ss" below an hour, "h:mm:ss" from one hour on.
QString ShortTimeText(qint64 milliseconds) {
    // Negative times count as 0 and part seconds are cut off: 247900 ms gives "4:07", 3723000 ms
    // gives "1:02:03".
    const qint64 total = std::max<qint64>(milliseconds, 0) / 1000;
    const qint64 hours = total / 3600;
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, '0'); };
    if (hours > 0) {
        return QString::number(hours) + ':' + two(total / 60 % 60) + ':' + two(total % 60);
    }
    return QString::number(total / 60) + ':' + two(total % 60);
}

// "2.35x"; fewer decimals for fast encoders.
QString SpeedText(double speed) {
    return QString::number(speed, 'f', speed < 10.0 ? 2 : (speed < 100.0 ? 1 : 0)) + 'x';
}

bool ShowsRate(TJobState status) {
    return status == TJobState::Converting;
}

// Wider than ShowsRate: a paused job hides its rate but keeps it, so it is there again should the
// job go back to converting.
bool KeepsRate(TJobState status) {
    return status == TJobState::Converting || status == TJobState::Paused ||
           status == TJobState::Terminating;
}

} // namespace

TJobListModel::TJobListModel(const TXMLLanguage& language, QObject* parent)
    : QAbstractTableModel(parent), m_language(language), m_progressTimer(new QTimer(this)) {
    // Single shot, because QueueProgressFlush starts the timer when a change waits; an idle list
    // causes no timeouts.
    m_progressTimer->setSingleShot(true);
    m_progressTimer->setInterval(ProgressFlushMs);
    connect(m_progressTimer, &QTimer::timeout, this, &TJobListModel::FlushProgress);
}

TJobListModel::~TJobListModel() = default;

int TJobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TJobListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : JobColumnCount;
}

// Works in two steps: the first switch answers the roles that have values of their own, while
// DisplayRole and, outside the Estimated size column, SortRole go on to the second, which picks
// the cell's value by column.
QVariant TJobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) {
        return {};
    }
    const TJobRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case JobHandleRole:
        return QVariant::fromValue<qulonglong>(row.Handle);
    case StatusRole:
        return static_cast<int>(row.Status);
    case ProgressRole:
        return row.Progress;
    case ErrorRole:
        return row.Record->Error;
    case TimeLeftRole:
        return ShowsRate(row.Status) && row.Rate.RemainingMs != TJobRate::NoEstimate
                   ? ShortTimeText(row.Rate.RemainingMs)
                   : QString();
    case Qt::ToolTipRole:
        if (index.column() == TreeListColProgress) {
            return RateToolTip(row);
        }
        if ((index.column() == TreeListColFilename || index.column() == TreeListColStatus) &&
            !row.Streams.isEmpty()) {
            return row.Streams.join(QLatin1Char('\n'));
        }
        return {};
    case SortRole:
        // Sorts by bytes, since texts with units would order wrongly. A cell that shows nothing
        // counts as 0 even if its record still holds an estimate, as for a finished job.
        if (index.column() == TreeListColEstimatedSize) {
            return QVariant::fromValue<qlonglong>(
                EstimateTextOf(row).isEmpty() ? 0 : row.Record->Estimate.Bytes);
        }
        break;
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case TreeListColFilename:
        return row.NameCell;
    case TreeListColFrameSize:
        return row.Record->VideoInfo.FrameSize;
    case TreeListColDuration:
        return row.DurationCell;
    case TreeListColProgress:
        return row.Progress == NoProgress ? QVariant() : QVariant(row.Progress);
    case TreeListColStatus:
        return StatusTextOf(row);
    case TreeListColFileSize:
        return row.SizeCell;
    case TreeListColEstimatedSize:
        return EstimateTextOf(row);
    default:
        return {};
    }
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= JobColumnCount) {
        return {};
    }
    // kJobColumns is indexed by column number, so its entries must stay in the order of
    // TJobColumn.
    return m_language.Text(
        QString::fromLatin1(kJobColumns[static_cast<size_t>(section)].CaptionKey));
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> TJobListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(JobHandleRole, QByteArrayLiteral("jobHandle"));
    names.insert(StatusRole, QByteArrayLiteral("status"));
    names.insert(ProgressRole, QByteArrayLiteral("progress"));
    names.insert(ErrorRole, QByteArrayLiteral("error"));
    return names;
}

void TJobListModel::Retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, JobColumnCount - 1);
    // Status texts are made in data() from the current language, so a signal is enough to refresh
    // them. Without rows there is no valid index to report.
    if (Count() > 0) {
        emit dataChanged(index(0, TreeListColStatus), index(Count() - 1, TreeListColStatus),
                         {Qt::DisplayRole});
    }
}

// Both callbacks are replaced together: a call without liveWorkers also drops a counter set
// earlier.
void TJobListModel::SetWorkerQueries(TWorkerLookup hasWorker, TWorkerCounter liveWorkers) {
    m_hasWorker = std::move(hasWorker);
    m_liveWorkers = std::move(liveWorkers);
}

// Builds a row without touching the list, so AddRecordsToList can prepare its rows before views
// hear of an insertion. The record must not be null.
TJobListModel::TJobRow TJobListModel::MakeRow(std::unique_ptr<TTreeViewRecord> record,
                                              const TJobStatusTexts& texts) const {
    TJobRow row;
    // Relaxed order is enough, as only the uniqueness of the number matters. Counting starts at 1,
    // which leaves 0 to mean no job.
    row.Handle = gNextHandle.fetch_add(1, std::memory_order_relaxed);
    row.NameCell = FileNamePart(record->Filename);
    row.DurationCell = DurationText(record->VideoInfo.DurationMSec);
    row.SizeCell = SizeText(FileSizeOf(record->Filename));
    if (const std::optional<TJobState> status = texts.StateOf(record->Status)) {
        // A list saved while jobs ran brings them without a worker: they wait to be started.
        row.Status = IsActive(*status) ? TJobState::Ready : *status;
    } else {
        row.KeptStatusText = record->Status;
    }
    // The Converted flag outranks the state read from the text, though a kept text still shows in
    // the Status column.
    if (record->Converted) {
        row.Status = TJobState::Done;
    }
    const QString ok = texts.Text(TJobState::Done);
    // Without the check for an empty text, a record with an empty Status would match it and start
    // at 100.
    if (!ok.isEmpty() && record->Status.toUpper() == ok) {
        row.Progress = 100;
    }
    row.Record = std::move(record);
    return row;
}

TJobHandle TJobListModel::AddRecordToList(std::unique_ptr<TTreeViewRecord> record) {
    // Checked here because AddRecordsToList drops null records and would return an empty vector,
    // on which front() is undefined.
    if (!record) {
        return 0;
    }
    std::vector<std::unique_ptr<TTreeViewRecord>> one;
    one.push_back(std::move(record));
    return AddRecordsToList(std::move(one)).front();
}

std::vector<TJobHandle>
TJobListModel::AddRecordsToList(std::vector<std::unique_ptr<TTreeViewRecord>> records) {
    std::vector<TJobHandle> handles;
    // MakeRow reads each record, so null ones go first. The returned handles match only the
    // records that remain.
    records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
    if (records.empty()) {
        return handles;
    }
    std::vector<TJobRow> rows;
    rows.reserve(records.size());
    const TJobStatusTexts texts(m_language);
    handles.reserve(records.size());
    for (auto& record : records) {
        rows.push_back(MakeRow(std::move(record), texts));
        handles.push_back(rows.back().Handle);
    }
    const int first = Count();
    // Qt takes the last new row inclusively: three rows added to a list of four are announced as 4
    // to 6.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (auto& row : rows) {
        if (!m_indexStale) {
            m_rowOfHandle.insert(row.Handle, Count());
        }
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
    return handles;
}

TJobHandle TJobListModel::HandleAt(int row) const {
    return row >= 0 && row < Count() ? m_rows[static_cast<size_t>(row)].Handle : 0;
}

// Const because RowOf calls it; the index and its flag are mutable caches of m_rows. Several
// deletions without a lookup between them cost one rebuild.
void TJobListModel::RebuildIndex() const {
    m_rowOfHandle.clear();
    m_rowOfHandle.reserve(Count());
    for (int i = 0; i < Count(); ++i) {
        m_rowOfHandle.insert(m_rows[static_cast<size_t>(i)].Handle, i);
    }
    m_indexStale = false;
}

int TJobListModel::RowOf(TJobHandle handle) const {
    if (handle == 0) {
        return -1;
    }
    if (m_indexStale) {
        RebuildIndex();
    }
    return m_rowOfHandle.value(handle, -1);
}

// The row keeps ownership. The record is allocated on its own, so the pointer survives moved and
// added rows and ends with its row.
TTreeViewRecord* TJobListModel::Record(TJobHandle handle) const {
    return RecordAt(RowOf(handle));
}

// Points into m_rows, so it holds only until rows are added, moved or deleted; fetch it again by
// handle rather than keep it.
const TJobLog* TJobListModel::JobLog(TJobHandle handle) const {
    const int row = RowOf(handle);
    return row < 0 ? nullptr : &m_rows[static_cast<size_t>(row)].Log;
}

void TJobListModel::AddJobLogCommand(TJobHandle handle, const QString& program,
                                     const QStringList& arguments) {
    if (const int row = RowOf(handle); row >= 0) {
        m_rows[static_cast<size_t>(row)].Log.AddCommand(program, arguments);
        emit JobLogChanged(handle);
    }
}

void TJobListModel::AddJobLogText(TJobHandle handle, const QString& text) {
    if (const int row = RowOf(handle); row >= 0) {
        m_rows[static_cast<size_t>(row)].Log.AddText(text);
        emit JobLogChanged(handle);
    }
}

void TJobListModel::ClearJobLog(TJobHandle handle) {
    if (const int row = RowOf(handle); row >= 0) {
        m_rows[static_cast<size_t>(row)].Log.Clear();
        emit JobLogChanged(handle);
    }
}

TTreeViewRecord* TJobListModel::RecordAt(int row) const {
    return row >= 0 && row < Count() ? m_rows[static_cast<size_t>(row)].Record.get() : nullptr;
}

TJobState TJobListModel::StatusAt(int row) const {
    return row >= 0 && row < Count() ? m_rows[static_cast<size_t>(row)].Status : TJobState::None;
}

TJobState TJobListModel::JobStatus(TJobHandle handle) const {
    return StatusAt(RowOf(handle));
}

QString TJobListModel::StatusTextOf(const TJobRow& row) const {
    return row.KeptStatusText.isEmpty() ? StatusText(row.Status) : row.KeptStatusText;
}

// Gives the size when bytes are known, the sampling mark when a sample-based estimate has none
// yet, else nothing. In a state that shows no estimate the cell is empty, though the record keeps
// its value.
QString TJobListModel::EstimateTextOf(const TJobRow& row) const {
    if (!ShowsEstimate(row.Status)) {
        return {};
    }
    const TSizeEstimate& estimate = row.Record->Estimate;
    if (estimate.Bytes > 0) {
        return EstimatedSizeText(estimate.Bytes);
    }
    return estimate.Basis == TSizeEstimate::TBasis::Samples ? SamplingText.toString() : QString();
}

// Each line is left out on its own when its value is missing, so the tip has two, one or no lines.
QString TJobListModel::RateToolTip(const TJobRow& row) const {
    if (!ShowsRate(row.Status)) {
        return {};
    }
    QStringList lines;
    if (row.Rate.RemainingMs != TJobRate::NoEstimate) {
        lines << FormatText(m_language.Text(QStringLiteral("cSTimeLeft")),
                            {ShortTimeText(row.Rate.RemainingMs)});
    }
    if (row.Rate.Speed > 0.0) {
        lines << FormatText(m_language.Text(QStringLiteral("cSSpeed")),
                            {SpeedText(row.Rate.Speed)});
    }
    return lines.join(QLatin1Char('\n'));
}

QString TJobListModel::StatusTextAt(int row) const {
    return row >= 0 && row < Count() ? StatusTextOf(m_rows[static_cast<size_t>(row)]) : QString();
}

int TJobListModel::ProgressAt(int row) const {
    return row >= 0 && row < Count() ? m_rows[static_cast<size_t>(row)].Progress : NoProgress;
}

int TJobListModel::JobProgress(TJobHandle handle) const {
    return ProgressAt(RowOf(handle));
}

void TJobListModel::EmitRowChanged(int row, const QList<int>& roles) {
    emit dataChanged(index(row, 0), index(row, JobColumnCount - 1), roles);
}

void TJobListModel::ChangeState(int row, TJobState state, const std::optional<QString>& error) {
    TJobRow& job = m_rows[static_cast<size_t>(row)];
    // A missing error leaves the record's text alone, while an empty one clears it.
    const bool errorChanges = error && job.Record->Error != *error;
    // A kept status text counts as a difference: setting None on a row in None still clears that
    // text and tells views.
    if (job.Status == state && job.KeptStatusText.isEmpty() && !errorChanges) {
        return;
    }
    // Must run before the state changes: views that read back on this signal then find the waiting
    // progress together with the old state.
    FlushProgressOf(job.Handle, row);
    job.Status = state;
    job.KeptStatusText.clear();
    if (!KeepsRate(state)) {
        job.Rate = TJobRate();
    }
    if (errorChanges) {
        job.Record->Error = *error;
        EmitRowChanged(row, {Qt::DisplayRole, StatusRole, ErrorRole});
    } else {
        EmitRowChanged(row, {Qt::DisplayRole, StatusRole});
    }
}

void TJobListModel::SetJobUnfinishedOutput(TJobHandle handle, const QString& path) {
    TTreeViewRecord* record = Record(handle);
    if (record == nullptr || record->UnfinishedOutput == path) {
        return;
    }
    record->UnfinishedOutput = path;
    emit RecordChanged(handle);
}

void TJobListModel::SetJobStatus(TJobHandle handle, TJobState status) {
    if (const int row = RowOf(handle); row >= 0) {
        ChangeState(row, status);
    }
}

bool TJobListModel::ApplyJobEvent(TJobHandle handle, TJobEvent event) {
    const int row = RowOf(handle);
    if (row < 0) {
        return false;
    }
    const TJobState state = m_rows[static_cast<size_t>(row)].Status;
    const std::optional<TJobState> next = Next(state, event);
    if (!next) {
        Log(QStringLiteral("Job event %1 refused in state %2")
                .arg(QLatin1String(JobEventName(event)), QLatin1String(JobStateName(state))));
        emit JobEventRefused(handle, state, event);
        return false;
    }
    const bool clearsError = event == TJobEvent::Queue || event == TJobEvent::Reset;
    ChangeState(row, *next, clearsError ? std::optional<QString>(QString()) : std::nullopt);
    return true;
}

void TJobListModel::SetJobInfo(TJobHandle handle, const TVideoInfo& info, const TFileStamp& stamp) {
    const int row = RowOf(handle);
    if (row < 0) {
        return;
    }
    TJobRow& job = m_rows[static_cast<size_t>(row)];
    job.Record->VideoInfo = info;
    job.Record->InfoStamp = stamp;
    // Both texts are cached in the row, so data() would go on showing the old ones if they were
    // not made anew; the frame size is read from the record.
    job.DurationCell = DurationText(info.DurationMSec);
    job.SizeCell = SizeText(FileSizeOf(job.Record->Filename));
    EmitRowChanged(row, {Qt::DisplayRole});
    emit JobInfoChanged(handle);
}

void TJobListModel::SetJobEstimate(TJobHandle handle, const TSizeEstimate& estimate) {
    const int row = RowOf(handle);
    if (row < 0 || m_rows[static_cast<size_t>(row)].Record->Estimate == estimate) {
        return;
    }
    m_rows[static_cast<size_t>(row)].Record->Estimate = estimate;
    const QModelIndex cell = index(row, TreeListColEstimatedSize);
    // SortRole is named too, so a view sorted by size learns that its order may change.
    emit dataChanged(cell, cell, {Qt::DisplayRole, SortRole});
}

TSizeEstimate TJobListModel::JobEstimate(TJobHandle handle) const {
    const TTreeViewRecord* record = Record(handle);
    return record == nullptr ? TSizeEstimate() : record->Estimate;
}

bool TJobListModel::SetJobError(TJobHandle handle, const QString& text) {
    const int row = RowOf(handle);
    if (row < 0) {
        return false;
    }
    const TJobState state = m_rows[static_cast<size_t>(row)].Status;
    // A failure that crossed a stop keeps no error text: the job ends terminated.
    if (Next(state, TJobEvent::Fail) != TJobState::Failed) {
        // ApplyJobEvent handles both other outcomes: a different next state is entered, and a
        // refused event is logged and returns false. The reason passed in text is dropped.
        return ApplyJobEvent(handle, TJobEvent::Fail);
    }
    ChangeState(row, TJobState::Failed, text);
    return true;
}

void TJobListModel::SetJobProgress(TJobHandle handle, int percent) {
    const int row = RowOf(handle);
    if (row < 0) {
        return;
    }
    // NoProgress is tested first, since clamping would turn -1 into 0. A percent of 137 becomes
    // 100 and -5 becomes 0.
    const int value = percent == NoProgress ? NoProgress : std::clamp(percent, 0, 100);
    int& cell = m_rows[static_cast<size_t>(row)].Progress;
    if (cell != value) {
        cell = value;
        QueueProgressFlush(handle);
    }
}

void TJobListModel::QueueProgressFlush(TJobHandle handle) {
    m_progressPending.insert(handle);
    // A running timer is not restarted; frequent reports would otherwise keep pushing the flush
    // back.
    if (!m_progressTimer->isActive()) {
        m_progressTimer->start();
    }
}

void TJobListModel::SetJobRate(TJobHandle handle, const TJobRate& rate) {
    const int row = RowOf(handle);
    if (row < 0) {
        return;
    }
    TJobRow& job = m_rows[static_cast<size_t>(row)];
    if (job.Rate != rate) {
        job.Rate = rate;
        QueueProgressFlush(handle);
    }
}

void TJobListModel::SetJobStreams(TJobHandle handle, const QStringList& reasons) {
    const int row = RowOf(handle);
    if (row < 0) {
        return;
    }
    m_rows[static_cast<size_t>(row)].Streams = reasons;
    EmitRowChanged(row, {Qt::ToolTipRole});
}

QStringList TJobListModel::JobStreams(TJobHandle handle) const {
    const int row = RowOf(handle);
    return row < 0 ? QStringList() : m_rows[static_cast<size_t>(row)].Streams;
}

TJobRate TJobListModel::JobRate(TJobHandle handle) const {
    const int row = RowOf(handle);
    return row < 0 ? TJobRate() : m_rows[static_cast<size_t>(row)].Rate;
}

void TJobListModel::FlushProgressOf(TJobHandle handle, int row) {
    // remove() is true only for a waiting job, and taking it out keeps the next flush from telling
    // the same change again.
    if (m_progressPending.remove(handle)) {
        const QModelIndex cell = index(row, TreeListColProgress);
        emit dataChanged(cell, cell,
                         {Qt::DisplayRole, ProgressRole, TimeLeftRole, Qt::ToolTipRole});
    }
}

void TJobListModel::FlushProgress() {
    // A direct call leaves nothing for a timer still running, so it is stopped; the next change
    // starts a full interval.
    m_progressTimer->stop();
    if (m_progressPending.isEmpty()) {
        return;
    }
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(m_progressPending.size()));
    for (const TJobHandle handle : std::as_const(m_progressPending)) {
        // Rows deleted meanwhile are gone from the index and skipped.
        if (const int row = RowOf(handle); row >= 0) {
            rows.push_back(row);
        }
    }
    // Emptied before any signal, so progress that a listener sets meanwhile waits for the next
    // flush instead of being lost.
    m_progressPending.clear();
    if (rows.empty()) {
        return;
    }
    const QList<int> roles{Qt::DisplayRole, ProgressRole, TimeLeftRole, Qt::ToolTipRole};
    // In a list of 10 rows, 6 changed cells (12 > 10) go out as one range from the lowest to the
    // highest row, 5 as single signals. The range may include unchanged rows, which only costs
    // some repainting.
    if (rows.size() > 1 && static_cast<int>(rows.size()) * 2 > Count()) {
        const auto [first, last] = std::minmax_element(rows.begin(), rows.end());
        emit dataChanged(index(*first, TreeListColProgress), index(*last, TreeListColProgress),
                         roles);
        return;
    }
    std::sort(rows.begin(), rows.end());
    for (const int row : rows) {
        const QModelIndex cell = index(row, TreeListColProgress);
        emit dataChanged(cell, cell, roles);
    }
}

bool TJobListModel::HasWorker(TJobHandle handle) const {
    return HasWorkerAt(RowOf(handle));
}

// An unknown handle reaches this as row -1 and so has no worker. Testing m_hasWorker first
// matters, as calling an empty std::function throws.
bool TJobListModel::HasWorkerAt(int row) const {
    return row >= 0 && row < Count() && m_hasWorker &&
           m_hasWorker(m_rows[static_cast<size_t>(row)].Handle);
}

bool TJobListModel::AnyWorkerRunning() const {
    // The counter, when set, decides alone and the rows are not asked.
    if (m_liveWorkers) {
        return m_liveWorkers() > 0;
    }
    return m_hasWorker && std::any_of(m_rows.begin(), m_rows.end(), [this](const TJobRow& row) {
               return m_hasWorker(row.Handle);
           });
}

bool TJobListModel::HasErrors() const {
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const TJobRow& row) { return row.Status == TJobState::Failed; });
}

// False for an empty list; a failed job counts as not converted.
bool TJobListModel::AnyJobNotConverted() const {
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const TJobRow& row) { return row.Status != TJobState::Done; });
}

// State changes go to the row alone and leave the record's Status and Converted behind, so this
// must run before the result of Records() is saved.
void TJobListModel::RefreshRecordStatuses() {
    const TJobStatusTexts texts(m_language);
    for (TJobRow& row : m_rows) {
        row.Record->Status =
            row.KeptStatusText.isEmpty() ? texts.Text(row.Status) : row.KeptStatusText;
        row.Record->Converted = row.Status == TJobState::Done;
    }
}

std::vector<const TTreeViewRecord*> TJobListModel::Records() const {
    std::vector<const TTreeViewRecord*> records;
    records.reserve(m_rows.size());
    for (const TJobRow& row : m_rows) {
        records.push_back(row.Record.get());
    }
    return records;
}
