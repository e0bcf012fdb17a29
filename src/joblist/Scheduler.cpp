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

} // namespace

TScheduler::TScheduler(TJobListModel& jobs, TSetupSource setup, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_setup(std::move(setup)) {
    m_jobs.SetWorkerCounter(&ActiveWorkerCount);
}

TScheduler::~TScheduler() {
    m_stopRequested = true;
    for (auto& [pointer, worker] : m_workers) {
        worker->OnStatus = nullptr;
        worker->OnConverted = nullptr;
        worker->OnEnded = nullptr;
        worker->OnProgress = nullptr;
    }
    // Deleting a worker stops its job quietly and waits for its thread.
    m_workers.clear();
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
    const TTreeViewRecord* record = m_jobs.Record(job);
    return record == nullptr ? nullptr : record->Thread;
}

bool TScheduler::ConvertAll() {
    Log(QStringLiteral("actConvertAll.Execute()"));
    if (!m_setup || !m_setup()) {
        return false;
    }
    m_stopRequested = false;
    emit OutputPanelEnabled(false);
    const QString queued = m_jobs.StatusText(TJobStatus::Queued);
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (m_jobs.RowHasStatus(row, TJobStatus::OK)) {
            continue;
        }
        TTreeViewRecord* record = m_jobs.RecordAt(row);
        record->Error.clear();
        record->Aborted = false;
        record->Paused = false;
        m_jobs.SetJobStatus(m_jobs.HandleAt(row), queued);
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
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (ActiveWorkerCount() >= ConverterThreads()) {
            return;
        }
        const TTreeViewRecord* record = m_jobs.RecordAt(row);
        if (m_jobs.RowHasStatus(row, TJobStatus::Error) || record->Aborted ||
            record->Thread != nullptr || record->Converted) {
            continue;
        }
        const std::optional<TConversionSetup> setup = m_setup ? m_setup() : std::nullopt;
        if (!setup) {
            return;
        }
        StartJob(m_jobs.HandleAt(row), *setup);
    }
}

void TScheduler::StartJob(TJobHandle job, const TConversionSetup& setup) {
    TTreeViewRecord* record = m_jobs.Record(job);
    auto owned = std::make_unique<TConverterThread>();
    TConverterThread* worker = owned.get();
    m_workers.emplace(worker, std::move(owned));

    worker->Node = job;
    worker->InputFile = record->Filename;
    worker->OutputName = FileNameWithoutExt(record->Filename);
    worker->OutputFolder = setup.OutputFolder;
    for (const TStringWithValue& option : setup.Options) {
        worker->AddParam(option.Name, option.Value);
    }
    worker->Extension = setup.Extension;
    if (!m_encoder.isEmpty()) {
        worker->Executable = m_encoder;
    }
    worker->OnStatus = [this](TConverterThread& sender, uint8_t kind, const QString& text) {
        OnWorkerStatus(sender, kind, text);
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
    m_jobs.SetJobWorker(job, worker);
    emit JobStarted(job);
    worker->Resume();
}

void TScheduler::OnWorkerStatus(TConverterThread& worker, uint8_t kind, const QString& text) {
    if (kind == kStatusText) {
        m_jobs.SetJobStatus(worker.Node, text);
    } else if (kind == kErrorText) {
        m_jobs.SetJobError(worker.Node, text);
    }
}

void TScheduler::OnWorkerConverted(TConverterThread& worker) {
    m_jobs.SetJobStatus(worker.Node, m_jobs.StatusText(TJobStatus::OK));
    if (TTreeViewRecord* record = m_jobs.Record(worker.Node)) {
        record->OutputFile = worker.GetOutputFile();
        record->Converted = true;
    }
}

void TScheduler::OnWorkerTerminate(TConverterThread& worker) {
    LogFmt(QStringLiteral("OnTreadTerminate()  LEFT = %d"), {QString::number(ActiveWorkerCount())});
    if (m_jobs.Record(worker.Node) != nullptr) {
        m_jobs.SetJobWorker(worker.Node, nullptr);
        if (worker.Terminating.load()) {
            m_jobs.SetJobStatus(worker.Node, m_jobs.StatusText(TJobStatus::Terminated));
        }
    }
    // The worker is still inside its end call: it goes once that call has returned.
    TConverterThread* ended = &worker;
    QMetaObject::invokeMethod(
        this, [this, ended] { m_workers.erase(ended); }, Qt::QueuedConnection);

    CheckConverters();
    if (ActiveWorkerCount() == 0) {
        ReportRunResult();
    }
}

void TScheduler::ReportRunResult() {
    emit OutputPanelEnabled(true);
    if (m_stopRequested) {
        return;
    }
    emit RunResult(m_jobs.HasErrors());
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
        if (m_jobs.RowHasStatus(row, TJobStatus::Queued)) {
            m_jobs.SetJobStatus(m_jobs.HandleAt(row), QString());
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
    if (record == nullptr || record->Thread == nullptr) {
        return;
    }
    LogFmt(QStringLiteral("PauseNode($%s)"), {HandleText(job)});
    if (!record->Paused) {
        record->Paused = true;
        record->Thread->Pause();
    }
}

void TScheduler::ResumeNode(TJobHandle job) {
    TTreeViewRecord* record = m_jobs.Record(job);
    if (record == nullptr || record->Thread == nullptr) {
        return;
    }
    LogFmt(QStringLiteral("ResumeNode($%s)"), {HandleText(job)});
    if (record->Paused) {
        record->Paused = false;
        record->Thread->Resume();
    }
}

void TScheduler::AbortWorker(TTreeViewRecord& record) {
    // A held worker cannot stop: it is let go first.
    if (record.Paused) {
        record.Paused = false;
        record.Thread->Resume();
    }
    record.Aborted = true;
    record.Thread->Abort();
}

void TScheduler::AbortNode(TJobHandle job) {
    TTreeViewRecord* record = m_jobs.Record(job);
    if (record == nullptr || record->Thread == nullptr) {
        return;
    }
    LogFmt(QStringLiteral("AbortNode($%s)"), {HandleText(job)});
    AbortWorker(*record);
}

void TScheduler::ResetNode(TJobHandle job) {
    TTreeViewRecord* record = m_jobs.Record(job);
    if (record == nullptr || record->Thread != nullptr) {
        return;
    }
    LogFmt(QStringLiteral("ResetNode($%s)"), {HandleText(job)});
    m_jobs.SetJobStatus(job, ActiveWorkerCount() > 0 ? m_jobs.StatusText(TJobStatus::Queued)
                                                     : QString());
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
        if (record != nullptr && record->Thread != nullptr) {
            AbortWorker(*record);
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
            worker->SetPriority(level);
        }
    }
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
        if (record != nullptr && record->Thread != nullptr && !record->Paused) {
            return true;
        }
    }
    return false;
}

bool TScheduler::CanResume(const QList<TJobHandle>& selected) const {
    for (TJobHandle job : selected) {
        const TTreeViewRecord* record = m_jobs.Record(job);
        if (record != nullptr && record->Thread != nullptr && record->Paused) {
            return true;
        }
    }
    return false;
}

bool TScheduler::CanTerminate(const QList<TJobHandle>& selected) const {
    for (TJobHandle job : selected) {
        if (WorkerOf(job) != nullptr) {
            return true;
        }
    }
    return false;
}

bool TScheduler::CanReset(const QList<TJobHandle>& selected) const {
    for (TJobHandle job : selected) {
        const TTreeViewRecord* record = m_jobs.Record(job);
        if (record != nullptr && record->Thread == nullptr) {
            return true;
        }
    }
    return false;
}
