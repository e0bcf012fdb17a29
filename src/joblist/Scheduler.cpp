#include "Scheduler.h"

#include "engine/ConverterThread.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "support/FileUtils.h"

#include <QMetaObject>
#include <QPointer>

namespace {

QString HandleText(TJobHandle job) {
    return QString::number(job, 16).toUpper();
}

QString PriorityName(int level) {
    switch (level) {
    case -2:
        return QStringLiteral("low (-2)");
    case -1:
        return QStringLiteral("below normal (-1)");
    case 0:
        return QStringLiteral("normal (0)");
    case 1:
        return QStringLiteral("above normal (1)");
    case 2:
        return QStringLiteral("high (2)");
    default:
        return QString::number(level);
    }
}

} // namespace

TScheduler::TScheduler(TJobListModel& jobs, TSetupSource setup, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_setup(std::move(setup)) {
    m_jobs.SetWorkerQueries([this](TJobHandle job) { return HasWorker(job); }, &ActiveWorkerCount);
    // Progress reaches views at most a few times a second, and so does the overall percentage.
    connect(&m_jobs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty() || roles.contains(TJobListModel::ProgressRole) ||
                    roles.contains(TJobListModel::StatusRole)) {
                    UpdateOverallProgress();
                }
            });
    connect(&m_jobs, &QAbstractItemModel::rowsRemoved, this, &TScheduler::UpdateOverallProgress);
    connect(&m_jobs, &QAbstractItemModel::modelReset, this, &TScheduler::UpdateOverallProgress);
}

void TScheduler::UpdateOverallProgress() {
    const int percent = m_run.OverallPercent(m_jobs);
    if (percent != m_overall) {
        m_overall = percent;
        emit OverallProgressChanged(percent);
    }
}

TScheduler::~TScheduler() {
    // The workers' handlers stay as they are: a worker's thread reads them until it has ended.
    // None of them runs from here on: they run on this thread, which does not come back to its
    // event loop before the workers are gone, and a deleted worker's end is never handled.
    m_stopRequested = true;
    // Deleting a worker stops its job quietly and waits for its thread.
    m_workers.clear();
    m_ended.clear();
    m_jobs.SetWorkerQueries({}, {});
}

std::vector<TJobHandle> TScheduler::AllJobs() const {
    std::vector<TJobHandle> jobs;
    jobs.reserve(static_cast<size_t>(m_jobs.Count()));
    for (int row = 0; row < m_jobs.Count(); ++row) {
        jobs.push_back(m_jobs.HandleAt(row));
    }
    return jobs;
}

TConverterThread* TScheduler::WorkerOf(TJobHandle job) const {
    const auto found = m_workers.find(job);
    return found == m_workers.end() ? nullptr : found->second.get();
}

bool TScheduler::HasWorker(TJobHandle job) const {
    return m_workers.find(job) != m_workers.end();
}

bool TScheduler::ConvertAll() {
    Log(QStringLiteral("actConvertAll.Execute()"));
    if (!m_setup || !m_setup()) {
        return false;
    }
    m_stopRequested = false;
    m_run.Begin();
    ++m_runNumber;
    emit OutputPanelEnabled(false);
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (m_jobs.StatusAt(row) == TJobStatus::OK) {
            continue;
        }
        m_run.Add(m_jobs.HandleAt(row));
        TTreeViewRecord* record = m_jobs.RecordAt(row);
        record->Error.clear();
        record->Aborted = false;
        record->Paused = false;
        m_jobs.SetJobStatus(m_jobs.HandleAt(row), TJobStatus::Queued);
    }
    CheckConverters();
    // A run in which nothing could start is over at once.
    if (ActiveWorkerCount() == 0) {
        ReportRunResult();
    }
    return true;
}

void TScheduler::CheckConverters() {
    if (m_stopRequested) {
        return;
    }
    Log(QStringLiteral("CheckConverters"));
    // Jobs that wait for a worker belong to the run that goes on: its progress and result count
    // them from now on.
    if (m_run.Running()) {
        for (int row = 0; row < m_jobs.Count(); ++row) {
            if (IsEligible(row)) {
                m_run.Add(m_jobs.HandleAt(row));
            }
        }
        UpdateOverallProgress();
    }
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (ActiveWorkerCount() >= ConverterThreads()) {
            return;
        }
        if (!IsEligible(row)) {
            continue;
        }
        const std::optional<TConversionSetup> setup = m_setup ? m_setup() : std::nullopt;
        if (!setup) {
            return;
        }
        StartJob(m_jobs.HandleAt(row), *setup);
    }
}

QString TScheduler::StartOrJoin() {
    QString why;
    if (m_run.Running() && m_stopRequested) {
        why = QStringLiteral("a stop of all jobs is still under way");
    } else if (m_run.Running()) {
        CheckConverters();
        return {};
    } else if (!CanConvertAll()) {
        why = m_jobs.Count() == 0 ? QStringLiteral("the job list is empty")
                                  : QStringLiteral("every job of the list is converted");
    } else if (!ConvertAll()) {
        why = QStringLiteral("no output format with a profile is chosen");
    } else if (!m_run.Running() && m_workers.empty()) {
        why = QStringLiteral("no job of the list could start");
    } else {
        return {};
    }
    Log(QStringLiteral("Start refused: ") + why);
    return why;
}

bool TScheduler::IsEligible(int row) const {
    const TTreeViewRecord* record = m_jobs.RecordAt(row);
    return m_jobs.StatusAt(row) != TJobStatus::Error && !record->Aborted && !record->Converted &&
           !HasWorker(m_jobs.HandleAt(row));
}

void TScheduler::StartJob(TJobHandle job, const TConversionSetup& setup) {
    const TTreeViewRecord* record = m_jobs.Record(job);
    std::unique_ptr<TConverterThread> owned =
        m_makeWorker ? m_makeWorker() : std::make_unique<TConverterThread>();
    TConverterThread* worker = owned.get();
    m_workers[job] = std::move(owned);

    worker->Node = job;
    worker->InputFile = record->Filename;
    if (record->InfoStamp.Valid()) {
        worker->ReadInfo = TReadMediaInfo{record->VideoInfo, record->InfoStamp};
    }
    worker->OutputName = FileNameWithoutExt(record->Filename);
    worker->OutputFolder = setup.OutputFolder;
    for (const TStringWithValue& option : setup.Options) {
        worker->AddParam(option.Name, option.Value);
    }
    worker->Extension = setup.Extension;
    if (!m_encoder.isEmpty()) {
        worker->Executable = m_encoder;
    }
    worker->OnStatus = [this](TConverterThread& sender, TWorkerState state, const QString& error) {
        OnWorkerStatus(sender, state, error);
    };
    worker->OnConverted = [this](TConverterThread& sender) { OnWorkerConverted(sender); };
    worker->OnEnded = [this](TConverterThread& sender) { OnWorkerTerminate(sender); };
    // Progress may arrive after the worker and even the list are gone.
    QPointer<TJobListModel> jobs(&m_jobs);
    worker->OnProgress = [jobs](TJobHandle node, int percent) {
        if (jobs) {
            jobs->SetJobProgress(node, percent);
        }
    };
    worker->OnRate = [jobs](TJobHandle node, TJobRate rate) {
        if (jobs) {
            jobs->SetJobRate(node, rate);
        }
    };
    // A job added while the run goes on joins it.
    if (m_run.Running()) {
        m_run.Add(job);
    }
    // The common level in force when the job starts, given once and before the encoder runs, so
    // a level set on the job afterwards is the one it keeps; a level the system refuses is told
    // now.
    ApplyPriority(job, *worker, ConverterPriority());
    emit JobStarted(job);
    worker->Resume();
}

void TScheduler::OnWorkerStatus(TConverterThread& worker, TWorkerState state,
                                const QString& error) {
    switch (state) {
    case TWorkerState::Converting:
        m_jobs.SetJobStatus(worker.Node, TJobStatus::Converting);
        break;
    case TWorkerState::Paused:
        m_jobs.SetJobStatus(worker.Node, TJobStatus::Paused);
        break;
    case TWorkerState::Terminating:
        m_jobs.SetJobStatus(worker.Node, TJobStatus::Terminating);
        break;
    case TWorkerState::Failed:
        m_jobs.SetJobError(worker.Node, error);
        break;
    }
}

void TScheduler::OnWorkerConverted(TConverterThread& worker) {
    m_jobs.SetJobStatus(worker.Node, TJobStatus::OK);
    if (TTreeViewRecord* record = m_jobs.Record(worker.Node)) {
        record->OutputFile = worker.GetOutputFile();
        record->Converted = true;
    }
}

void TScheduler::OnWorkerTerminate(TConverterThread& worker) {
    LogFmt(QStringLiteral("OnTreadTerminate()  LEFT = %d"), {QString::number(ActiveWorkerCount())});
    TConverterThread* ended = &worker;
    if (const auto found = m_workers.find(worker.Node);
        found != m_workers.end() && found->second.get() == ended) {
        m_ended.push_back(std::move(found->second));
        m_workers.erase(found);
    }
    if (worker.Terminating.load()) {
        m_jobs.SetJobStatus(worker.Node, TJobStatus::Terminated);
    }
    // The worker is still inside its end call: it goes once that call has returned.
    QMetaObject::invokeMethod(
        this,
        [this, ended] {
            std::erase_if(m_ended, [ended](const std::unique_ptr<TConverterThread>& kept) {
                return kept.get() == ended;
            });
        },
        Qt::QueuedConnection);

    CheckConverters();
    if (ActiveWorkerCount() == 0) {
        ReportRunResult();
    }
}

void TScheduler::ReportRunResult() {
    const TRunCounts counts = m_run.Counts(m_jobs);
    m_run.End();
    UpdateOverallProgress();
    emit OutputPanelEnabled(true);
    emit RunOver();
    if (m_stopRequested) {
        return;
    }
    // Only the jobs of this run decide its result: a failed row left from before does not.
    emit RunEnded(counts);
    emit RunResult(counts.Failed > 0);
}

void TScheduler::TerminateAll(const TConfirm& confirm) {
    Log(QStringLiteral("actTerminateAll.Execute()"));
    if (confirm && confirm(XMLLanguage().Text(QStringLiteral("cSTerminateAllQ")))) {
        TerminateAllQuiet();
    }
}

void TScheduler::TerminateAllQuiet() {
    m_stopRequested = true;
    m_allPaused = false;
    const std::vector<TJobHandle> jobs = AllJobs();
    for (TJobHandle job : jobs) {
        AbortNode(job);
    }
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (m_jobs.StatusAt(row) == TJobStatus::Queued) {
            m_jobs.SetJobStatus(m_jobs.HandleAt(row), TJobStatus::None);
        }
    }
}

void TScheduler::PauseAll() {
    m_allPaused = true;
    for (TJobHandle job : AllJobs()) {
        PauseNode(job);
    }
}

void TScheduler::ResumeAll() {
    m_allPaused = false;
    for (TJobHandle job : AllJobs()) {
        ResumeNode(job);
    }
}

void TScheduler::PauseOrResumeAll() {
    if (m_allPaused) {
        ResumeAll();
    } else {
        PauseAll();
    }
}

void TScheduler::PauseNode(TJobHandle job) {
    TTreeViewRecord* record = m_jobs.Record(job);
    TConverterThread* worker = WorkerOf(job);
    if (record == nullptr || worker == nullptr) {
        return;
    }
    LogFmt(QStringLiteral("PauseNode($%s)"), {HandleText(job)});
    if (!record->Paused) {
        record->Paused = true;
        worker->Pause();
    }
}

void TScheduler::ResumeNode(TJobHandle job) {
    TTreeViewRecord* record = m_jobs.Record(job);
    TConverterThread* worker = WorkerOf(job);
    if (record == nullptr || worker == nullptr) {
        return;
    }
    LogFmt(QStringLiteral("ResumeNode($%s)"), {HandleText(job)});
    if (record->Paused) {
        record->Paused = false;
        worker->Resume();
    }
}

void TScheduler::AbortWorker(TTreeViewRecord& record, TConverterThread& worker) {
    // A held worker cannot stop: it is let go first.
    if (record.Paused) {
        record.Paused = false;
        worker.Resume();
    }
    record.Aborted = true;
    worker.Abort();
}

void TScheduler::AbortNode(TJobHandle job) {
    TTreeViewRecord* record = m_jobs.Record(job);
    TConverterThread* worker = WorkerOf(job);
    if (record == nullptr || worker == nullptr) {
        return;
    }
    LogFmt(QStringLiteral("AbortNode($%s)"), {HandleText(job)});
    AbortWorker(*record, *worker);
}

void TScheduler::ResetNode(TJobHandle job) {
    TTreeViewRecord* record = m_jobs.Record(job);
    if (record == nullptr || HasWorker(job)) {
        return;
    }
    LogFmt(QStringLiteral("ResetNode($%s)"), {HandleText(job)});
    m_jobs.SetJobStatus(job, ActiveWorkerCount() > 0 ? TJobStatus::Queued : TJobStatus::None);
    record->Error.clear();
    record->Converted = false;
    record->Aborted = false;
    record->Paused = false;
    m_jobs.SetJobProgress(job, 0);
}

void TScheduler::Pause(const QList<TJobHandle>& selected) {
    for (TJobHandle job : selected) {
        PauseNode(job);
    }
}

void TScheduler::Resume(const QList<TJobHandle>& selected) {
    for (TJobHandle job : selected) {
        ResumeNode(job);
    }
}

void TScheduler::Terminate(const QList<TJobHandle>& selected) {
    for (TJobHandle job : selected) {
        TTreeViewRecord* record = m_jobs.Record(job);
        TConverterThread* worker = WorkerOf(job);
        if (record != nullptr && worker != nullptr) {
            AbortWorker(*record, *worker);
        }
    }
}

void TScheduler::Reset(const QList<TJobHandle>& selected) {
    for (TJobHandle job : selected) {
        ResetNode(job);
    }
}

void TScheduler::SetPriority(const QList<TJobHandle>& selected, int level) {
    for (TJobHandle job : selected) {
        if (TConverterThread* worker = WorkerOf(job)) {
            ApplyPriority(job, *worker, level);
        }
    }
}

void TScheduler::ApplyPriority(TJobHandle job, TConverterThread& worker, int level) {
    const bool accepted = worker.SetPriority(level);
    const int inForce = worker.GetPriority();
    if (accepted && inForce == level) {
        return;
    }
    const TTreeViewRecord* record = m_jobs.Record(job);
    const QString text =
        QStringLiteral("The system refused priority %1 for \"%2\"; its encoder keeps priority %3.")
            .arg(PriorityName(level), record != nullptr ? record->Filename : worker.InputFile,
                 PriorityName(inForce));
    Log(text);
    emit PriorityRefused(job, text);
}

int TScheduler::CommonPriority(const QList<TJobHandle>& selected) const {
    int common = NoCommonPriority;
    bool first = true;
    for (TJobHandle job : selected) {
        TConverterThread* worker = WorkerOf(job);
        if (worker == nullptr) {
            continue;
        }
        const int priority = worker->GetPriority();
        if (first) {
            common = priority;
            first = false;
        } else if (priority != common) {
            return NoCommonPriority;
        }
    }
    return common;
}

bool TScheduler::CanConvertAll() const {
    return m_jobs.Count() > 0 && ActiveWorkerCount() == 0 && m_jobs.AnyJobNotConverted();
}

bool TScheduler::CanTerminateAll() const {
    return ActiveWorkerCount() > 0;
}

bool TScheduler::CanPause(const QList<TJobHandle>& selected) const {
    for (TJobHandle job : selected) {
        const TTreeViewRecord* record = m_jobs.Record(job);
        if (record != nullptr && HasWorker(job) && !record->Paused) {
            return true;
        }
    }
    return false;
}

bool TScheduler::CanResume(const QList<TJobHandle>& selected) const {
    for (TJobHandle job : selected) {
        const TTreeViewRecord* record = m_jobs.Record(job);
        if (record != nullptr && HasWorker(job) && record->Paused) {
            return true;
        }
    }
    return false;
}

bool TScheduler::CanTerminate(const QList<TJobHandle>& selected) const {
    for (TJobHandle job : selected) {
        if (HasWorker(job)) {
            return true;
        }
    }
    return false;
}

bool TScheduler::CanReset(const QList<TJobHandle>& selected) const {
    for (TJobHandle job : selected) {
        if (m_jobs.Record(job) != nullptr && !HasWorker(job)) {
            return true;
        }
    }
    return false;
}
