/*
 * Keeps a copy of the job list in an XML file and rebuilds the list from it. Signals of the list
 * model lead to ScheduleWrite, whose timer calls Write; that takes the text from JobJournalText
 * and replaces the file. RestoreJobJournal goes the other way: it reads the file, corrects the
 * states of jobs that were under way and appends the rows. The State, OutputFile and Unfinished
 * attributes link the two directions, so their names and meaning must agree on both sides.
 */
#include "JobJournal.h"

#include "engine/VideoConverter.h"
#include "joblist/BatchFiles.h"
#include "joblist/BatchXml.h"
#include "joblist/JobListModel.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"
#include "support/WholeFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <optional>

namespace {

const QString kStateAttr = QStringLiteral("State");
const QString kOutputFileAttr = QStringLiteral("OutputFile");
const QString kUnfinishedAttr = QStringLiteral("Unfinished");
// Must match the root that JobsToBatchXML writes, or every journal would be refused and set aside
// when it is read.
const QString kRootName = QStringLiteral("Data");

// A set-aside name is looked for this many times when names of the same second are taken.
constexpr int kSetAsideAttempts = 100;

// The name must match exactly, including letter case. A missing attribute arrives as empty text
// and gives no state unless a state has that name.
std::optional<TJobState> StateNamed(const QString& name) {
    for (const TJobState state : kAllJobStates) {
        if (name == QLatin1String(JobStateName(state))) {
            return state;
        }
    }
    return std::nullopt;
}

// Renames the journal out of the way under a name with the time; the name given, or empty.
QString SetAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".broken-") + stamp;
    // The first try has no number; later ones end in "-2", "-3" and so on up to "-100".
    for (int attempt = 1; attempt <= kSetAsideAttempts; ++attempt) {
        const QString name =
            attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (MoveFileTo(path, name)) {
            return name;
        }
        if (!QFileInfo::exists(name)) {
            break; // the move failed for another reason than a taken name
        }
    }
    return {};
}

// Reads the journal's records and their attributes; false with the problem when it is broken.
bool ReadJournal(const QString& path, std::vector<std::unique_ptr<TTreeViewRecord>>& records,
                 TBatchXmlExtras& extras, QString& problem) {
    QString text;
    try {
        text = ReadBatchFile(path);
    } catch (const std::exception& error) {
        problem = ExceptionMessage(error);
        return false;
    }
    if (!ParseBatchXML(text, records, &problem, &extras)) {
        return false;
    }
    // ParseBatchXML accepts any root name, so the check is made here. The records have been filled
    // by then and must be cleared, so that a refused journal hands none over.
    if (!SameTextAscii(extras.RootName, kRootName)) {
        records.clear();
        problem = QStringLiteral("the root element is <%1>, not <%2>")
                      .arg(extras.RootName.left(40), kRootName);
        return false;
    }
    return true;
}

} // namespace

QString JobJournalPath() {
    return WithTrailingBackslash(UserDataFolder()) + QStringLiteral("Queue.xml");
}

QString JobJournalText(TJobListModel& jobs) {
    // Must come before the records are written, because their Status text goes into the rows.
    jobs.RefreshRecordStatuses();
    const std::vector<const TTreeViewRecord*> records = jobs.Records();
    std::vector<TRowAttributes> extra;
    extra.reserve(records.size());
    for (size_t row = 0; row < records.size(); ++row) {
        const TTreeViewRecord& record = *records[row];
        // Every record gets an entry, even if only with its state, so extra[row] stays matched to
        // records[row].
        TRowAttributes& attributes = extra.emplace_back();
        attributes.append(
            {kStateAttr, QLatin1String(JobStateName(jobs.StatusAt(static_cast<int>(row))))});
        if (!record.OutputFile.isEmpty()) {
            attributes.append({kOutputFileAttr, record.OutputFile});
        }
        if (!record.UnfinishedOutput.isEmpty()) {
            attributes.append({kUnfinishedAttr, record.UnfinishedOutput});
        }
    }
    return JobsToBatchXML(records, extra);
}

TJobState RestoredJobState(TJobState saved) {
    // There is no default case, so a compiler that warns about unhandled enum values will point at
    // this switch when a state is added. Without a case of its own, a new state would come back
    // unchanged.
    switch (saved) {
    case TJobState::Queued:
    case TJobState::Converting:
    case TJobState::Paused:
        return TJobState::Ready;
    case TJobState::Terminating:
        return TJobState::Terminated;
    case TJobState::None:
    case TJobState::Ready:
    case TJobState::Terminated:
    case TJobState::Done:
    case TJobState::Failed:
        break;
    }
    return saved;
}

TJournalRestore RestoreJobJournal(TJobListModel& jobs, const QString& path) {
    TJournalRestore result;
    if (!QFileInfo::exists(path)) {
        return result;
    }
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    TBatchXmlExtras extras;
    if (!ReadJournal(path, records, extras, result.Problem)) {
        // Moved away because the next write replaces whatever is at this path, and the unreadable
        // list would be lost with it.
        result.SetAsideAs = SetAside(path);
        Log(QStringLiteral("The job list %1 cannot be read (%2); set aside as \"%3\"")
                .arg(path, result.Problem, result.SetAsideAs));
        return result;
    }
    // The state each row comes back in; a row without a known state name takes it from its
    // status text, as a batch list's row does.
    std::vector<std::optional<TJobState>> states;
    states.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        TTreeViewRecord& record = *records[i];
        const QHash<QString, QString>& attributes = extras.RowAttributes[i];
        // Leftovers are deleted before the jobs return to the list. The attribute is not copied
        // back to the record, since its files have been dealt with here.
        for (const QString& file : UnfinishedFilesOf(attributes.value(kUnfinishedAttr))) {
            DeleteFileIfExists(file);
        }
        record.OutputFile = attributes.value(kOutputFileAttr);
        std::optional<TJobState> state = StateNamed(attributes.value(kStateAttr));
        if (state) {
            state = RestoredJobState(*state);
            // Status and Converted are set to fit the restored state, not the saved one: a job
            // saved as Converting comes back with the text of Ready and Converted false.
            record.Status = jobs.StatusText(*state);
            record.Converted = *state == TJobState::Done;
        }
        states.push_back(state);
    }
    // The records are moved away here, so the states were collected first; handles and states are
    // then matched by position.
    const std::vector<TJobHandle> handles = jobs.AddRecordsToList(std::move(records));
    for (size_t i = 0; i < handles.size() && i < states.size(); ++i) {
        if (!states[i]) {
            continue;
        }
        jobs.SetJobStatus(handles[i], *states[i]);
        if (*states[i] == TJobState::Done) {
            // The journal does not store progress, so a finished job has to be set to 100 by hand.
            jobs.SetJobProgress(handles[i], 100);
        }
    }
    result.Restored = static_cast<int>(handles.size());
    return result;
}

TJobJournal::TJobJournal(TJobListModel& jobs, QString path, TEnabled enabled, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_path(std::move(path)), m_enabled(std::move(enabled)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(WriteDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &TJobJournal::Write);
    const auto changed = [this] { ScheduleWrite(); };
    connect(&jobs, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&jobs, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&jobs, &QAbstractItemModel::rowsMoved, this, changed);
    connect(&jobs, &QAbstractItemModel::modelReset, this, changed);
    connect(&jobs, &QAbstractItemModel::layoutChanged, this, changed);
    connect(&jobs, &TJobListModel::RecordChanged, this, changed);
    // A change of progress alone is ignored; progress together with status is written. An empty
    // role list, which in Qt means that anything may have changed, also leads to a write.
    connect(&jobs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // Progress alone is not kept: a job that did not end starts again from 0.
                if (roles.contains(TJobListModel::ProgressRole) &&
                    !roles.contains(TJobListModel::StatusRole)) {
                    return;
                }
                ScheduleWrite();
            });
}

// Unless Close was called before, this still reads the list, so the list must outlive the journal.
TJobJournal::~TJobJournal() {
    Close();
}

// A running timer is not restarted: changes after 0, 300 and 900 ms give one write at about 1000
// ms, and a steady flow of changes cannot put the write off forever.
void TJobJournal::ScheduleWrite() {
    // The first change of a burst starts the delay; the later ones ride along.
    if (!m_closed && !m_timer.isActive()) {
        m_timer.start();
    }
}

void TJobJournal::Flush() {
    if (m_timer.isActive()) {
        Write();
    }
}

void TJobJournal::Close() {
    if (m_closed) {
        return;
    }
    // The order matters: m_closing keeps Write from emitting WriteFailed, while m_closed may be
    // set only afterwards, because Write does nothing once it is true.
    m_closing = true;
    Write();
    m_closed = true;
}

void TJobJournal::Write() {
    // Stopped even when nothing gets written, so a change made while the journal is disabled is
    // not kept waiting. An empty `enabled` function counts as enabled.
    m_timer.stop();
    if (m_closed || (m_enabled && !m_enabled())) {
        return;
    }
    // UTF-8 with a byte-order mark: every file name fits, whatever the locale, and readers of
    // batch lists take the encoding from the mark.
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + JobJournalText(m_jobs).toUtf8();
    const QString reason = ReplaceFileWhole(m_path, bytes);
    const QString problem =
        reason.isEmpty()
            ? QString()
            : QStringLiteral("Cannot write the job list \"%1\". %2").arg(m_path, reason);
    if (problem != m_problem && !problem.isEmpty()) {
        // Once for each new reason, not at every change.
        Log(problem);
        if (!m_closing) {
            emit WriteFailed(problem);
        }
    }
    // Emptied by a successful write, so the same failure is reported again if it returns later.
    m_problem = problem;
    if (problem.isEmpty()) {
        emit Written();
    }
}
