/*
 * Drives a run over the job list. CheckConverters fills the free worker slots from the waiting
 * rows, StartJob creates and connects a worker, and OnEnded removes it and calls CheckConverters
 * again, so one job's end leads to the next start until no worker is left and ReportRunResult
 * closes the run. What the workers report arrives queued and is turned here into job events and
 * row updates. m_stopRequested breaks this chain: while it is set CheckConverters starts nothing,
 * and ConvertAll is what clears it.
 */
#include "Scheduler.h"

#include "engine/EncoderWorker.h"
#include "joblist/RelativeFolder.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "support/FileUtils.h"

#include <algorithm>

namespace {

// Upper-case hexadecimal without a prefix; the log texts put the "$" before it, so handle 255
// reads "$FF".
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
        // A level outside -2 to 2 has no name and is shown as the bare number.
        return QString::number(level);
    }
}

} // namespace

TScheduler::TScheduler(TJobListModel& jobs, TSetupSource setup, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_setup(std::move(setup)),
      m_makeWorker([](const TJobRequest& request) { return MakeEncoderWorker(request); }) {
    m_jobs.SetWorkerQueries([this](TJobHandle job) { return HasWorker(job); },
                            [this] { return WorkerCount(); });
    // Progress reaches views at most a few times a second, and so does the overall percentage.
    connect(&m_jobs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty role list is Qt's way of saying that any role may have changed, so it
                // counts as a change of progress too.
                if (roles.isEmpty() || roles.contains(TJobListModel::ProgressRole) ||
                    roles.contains(TJobListModel::StatusRole)) {
                    UpdateOverallProgress();
                }
            });
    // A removed row changes the mean without a dataChanged, so removal and reset need connections
    // of their own.
    connect(&m_jobs, &QAbstractItemModel::rowsRemoved, this, &TScheduler::UpdateOverallProgress);
    connect(&m_jobs, &QAbstractItemModel::modelReset, this, &TScheduler::UpdateOverallProgress);
}

void TScheduler::UpdateOverallProgress() {
    const int percent = m_run.OverallPercent(m_jobs);
    // Comparing with the last value sent keeps the signal quiet while the rounded percentage stays
    // the same, however often the rows change.
    if (percent != m_overall) {
        m_overall = percent;
        emit OverallProgressChanged(percent);
    }
}

TScheduler::~TScheduler() {
    // What the workers still send is queued for this object and goes with it.
    m_stopRequested = true;
    // Deleting a worker stops its job quietly and waits for its thread.
    m_workers.clear();
    // The list is held by reference and must still be alive here. Its two queries capture this
    // object, so they are replaced by empty ones before it goes.
    m_jobs.SetWorkerQueries({}, {});
}

// A snapshot of handles rather than rows: the commands for all jobs send events to the list while
// they walk, and a handle still names its job if rows move.
std::vector<TJobHandle> TScheduler::AllJobs() const {
    std::vector<TJobHandle> jobs;
    jobs.reserve(static_cast<size_t>(m_jobs.Count()));
    for (int row = 0; row < m_jobs.Count(); ++row) {
        jobs.push_back(m_jobs.HandleAt(row));
    }
    return jobs;
}

// The pointer is borrowed from m_workers and is good until OnEnded erases the entry or the
// destructor clears the map. Null means the job has no worker.
TJobWorker* TScheduler::WorkerOf(TJobHandle job) const {
    const auto found = m_workers.find(job);
    return found == m_workers.end() ? nullptr : found->second.get();
}

bool TScheduler::HasWorker(TJobHandle job) const {
    return m_workers.find(job) != m_workers.end();
}

bool TScheduler::ConvertAll() {
    Log(QStringLiteral("actConvertAll.Execute()"));
    // The setup is fetched here just to see that there is one, before any state changes;
    // CheckConverters asks again for each job it starts.
    if (!m_setup || !m_setup()) {
        return false;
    }
    m_stopRequested = false;
    // Begin comes before the signals and the loop: it empties the job set, which would drop jobs
    // added earlier, and a slot of RunStarted already finds Running() true.
    m_run.Begin();
    ++m_runNumber;
    emit RunStarted();
    emit OutputPanelEnabled(false);
    for (int row = 0; row < m_jobs.Count(); ++row) {
        const TJobHandle job = m_jobs.HandleAt(row);
        if (m_jobs.StatusAt(row) == TJobState::Done || HasWorker(job)) {
            continue;
        }
        m_run.Add(job);
        m_jobs.ApplyJobEvent(job, TJobEvent::Queue);
    }
    CheckConverters();
    // A run in which nothing could start is over at once.
    if (m_workers.empty()) {
        ReportRunResult();
    }
    return true;
}

// Can be called at any time on the UI thread: a row that already has a worker is not eligible, and
// adding a job to the run twice changes nothing, as the run keeps a set.
void TScheduler::CheckConverters() {
    if (m_stopRequested) {
        return;
    }
    Log(QStringLiteral("CheckConverters"));
    // Jobs that wait for a worker belong to the run that goes on: its progress and result count
    // them from now on.
    if (m_run.Running()) {
        // All waiting rows are added before the first start, so the percentage has the full
        // divisor from the beginning: with four jobs, one converted and three waiting give 25, not
        // 100.
        for (int row = 0; row < m_jobs.Count(); ++row) {
            if (IsEligible(row)) {
                m_run.Add(m_jobs.HandleAt(row));
            }
        }
        UpdateOverallProgress();
    }
    for (int row = 0; row < m_jobs.Count(); ++row) {
        // Checked again for each row, since StartJob may just have added a worker. With a limit of
        // 2 and one worker running, one more job starts and the loop then returns.
        if (WorkerCount() >= ConverterThreads()) {
            return;
        }
        if (!IsEligible(row)) {
            continue;
        }
        // Asked for anew at each start, so a job gets the setup of that moment; once there is
        // none, the remaining rows stay waiting.
        const std::optional<TConversionSetup> setup = m_setup ? m_setup() : std::nullopt;
        if (!setup) {
            return;
        }
        StartJob(m_jobs.HandleAt(row), *setup);
    }
}

QString TScheduler::StartOrJoin() {
    QString why;
    // The stop is tested first because CheckConverters returns without a word while one is under
    // way, and the caller would take that for a successful join.
    if (m_run.Running() && m_stopRequested) {
        why = QStringLiteral("a stop of all jobs is still under way");
    } else if (m_run.Running()) {
        CheckConverters();
        return {};
    } else if (!CanConvertAll()) {
        why = m_jobs.Count() == 0 ? QStringLiteral("the job list is empty")
                                  : QStringLiteral("every job of the list is converted");
    } else if (!ConvertAll()) {
        // ConvertAll has already run as the condition of this branch; false means it found no
        // setup and queued nothing.
        why = QStringLiteral("no output format with a profile is chosen");
    } else if (!m_run.Running() && m_workers.empty()) {
        // ConvertAll closes a run without workers before it returns, so neither a run nor a worker
        // is left to find here.
        why = QStringLiteral("no job of the list could start");
    } else {
        return {};
    }
    Log(QStringLiteral("Start refused: ") + why);
    return why;
}

// The state alone is not enough: a job keeps its worker until OnEnded has handled the end, and a
// second start before that would overwrite, and so destroy, the worker in m_workers.
bool TScheduler::IsEligible(int row) const {
    return MayStart(m_jobs.StatusAt(row)) && !HasWorker(m_jobs.HandleAt(row));
}

TJobRequest JobRequestOf(const TTreeViewRecord& record, TJobHandle job,
                         const TConversionSetup& setup, const QString& encoder) {
    TJobRequest request;
    request.Job = job;
    request.InputFile = record.Filename;
    // Information read earlier goes along only with a valid stamp; otherwise ReadInfo stays unset.
    if (record.InfoStamp.Valid()) {
        request.ReadInfo = TReadMediaInfo{record.VideoInfo, record.InfoStamp};
    }
    request.OutputFolder = JobOutputFolder(setup.OutputFolder, record.RelativeFolder);
    request.OutputName = FileNameWithoutExt(record.Filename);
    request.Extension = setup.Extension;
    request.Options = setup.Options;
    request.Executable = encoder;
    request.Choices = setup.Choices;
    return request;
}

TJobRequest TScheduler::MakeRequest(TJobHandle job, const TConversionSetup& setup) const {
    return JobRequestOf(*m_jobs.Record(job), job, setup, m_encoder);
}

// The lambdas capture the job's handle, not its row or record, because a queued call may arrive
// after rows have moved or gone.
void TScheduler::Connect(TJobHandle job, TJobWorker& worker) {
    // Everything comes from the worker's thread; each arrives here queued, in order, and is
    // dropped with this object.
    constexpr auto queued = Qt::QueuedConnection;
    TJobListModel* jobs = &m_jobs;
    connect(
        &worker, &TJobWorker::ProgressChanged, this,
        [jobs, job](int percent) { jobs->SetJobProgress(job, percent); }, queued);
    connect(
        &worker, &TJobWorker::RateChanged, this,
        [jobs, job](TJobRate rate) { jobs->SetJobRate(job, rate); }, queued);
    connect(
        &worker, &TJobWorker::LogCommand, this,
        [jobs, job](const QString& program, const QStringList& arguments) {
            jobs->AddJobLogCommand(job, program, arguments);
        },
        queued);
    connect(
        &worker, &TJobWorker::LogText, this,
        [jobs, job](const QString& text) { jobs->AddJobLogText(job, text); }, queued);
    connect(
        &worker, &TJobWorker::Writing, this,
        [jobs, job](const QString& unfinished) { jobs->SetJobUnfinishedOutput(job, unfinished); },
        queued);
    connect(
        &worker, &TJobWorker::StreamsChosen, this,
        [jobs, job](const QStringList& reasons) { jobs->SetJobStreams(job, reasons); }, queued);
    connect(
        &worker, &TJobWorker::InfoRead, this,
        [jobs, job](const TVideoInfo& info) {
            // Shown, not kept as read: the next run of the job reads what its plan needs itself.
            jobs->SetJobInfo(job, info, TFileStamp{});
        },
        queued);
    connect(
        &worker, &TJobWorker::StepDone, this,
        [jobs, job](int) { jobs->ApplyJobEvent(job, TJobEvent::StepDone); }, queued);
    connect(
        &worker, &TJobWorker::Converted, this,
        [this, job](const QString& outputFile) { OnConverted(job, outputFile); }, queued);
    connect(
        &worker, &TJobWorker::Failed, this,
        [this, job](const QString& reason) { OnFailed(job, reason); }, queued);
    // Kept for comparison in OnEnded, which never dereferences it.
    const TJobWorker* sender = &worker;
    connect(
        &worker, &TJobWorker::Ended, this, [this, job, sender] { OnEnded(job, sender); }, queued);
}

void TScheduler::StartJob(TJobHandle job, const TConversionSetup& setup) {
    std::unique_ptr<TJobWorker> owned = m_makeWorker(MakeRequest(job, setup));
    if (!owned) {
        // No event has been sent yet, so the job keeps its waiting state and a later
        // CheckConverters tries it again.
        LogFmt(QStringLiteral("No worker made for $%s"), {HandleText(job)});
        return;
    }
    // Moving the unique_ptr into the map does not move the worker itself, so this reference stays
    // valid below.
    TJobWorker& worker = *owned;
    // Entered in the map before the list hears of the start, because the list asks HasWorker and
    // WorkerCount through the queries set in the constructor.
    m_workers[job] = std::move(owned);
    Connect(job, worker);
    m_jobs.ClearJobLog(job);
    m_jobs.SetJobStreams(job, {});
    m_jobs.ApplyJobEvent(job, TJobEvent::Start);
    // A job added while the run goes on joins it.
    if (m_run.Running()) {
        m_run.Add(job);
    }
    // The common level in force when the job starts, given once and before the encoder runs, so
    // a level set on the job afterwards is the one it keeps; a level the system refuses is told
    // now.
    ApplyPriority(job, worker, ConverterPriority());
    // Emitted while the worker is still idle, so directly connected slots run before the encoder
    // can report anything.
    emit JobStarted(job);
    worker.Start();
}

// The output file is stored before the event is sent, so whoever reacts to the new state finds the
// path in place. The worker keeps its slot until Ended arrives.
void TScheduler::OnConverted(TJobHandle job, const QString& outputFile) {
    if (TTreeViewRecord* record = m_jobs.Record(job)) {
        record->OutputFile = outputFile;
    }
    m_jobs.SetJobProgress(job, 100);
    m_jobs.ApplyJobEvent(job, TJobEvent::LastStepDone);
}

void TScheduler::OnFailed(TJobHandle job, const QString& reason) {
    // The reason closes the job's log, on a line of its own.
    if (const TJobLog* log = m_jobs.JobLog(job)) {
        // A log ending in "abc" gets a line break before the reason; an empty log, or one that
        // already ends with a line break, gets none.
        const bool newLine = !log->IsEmpty() && !log->Text().endsWith(QLatin1Char('\n'));
        m_jobs.AddJobLogText(job, (newLine ? QStringLiteral("\n") : QString()) + reason +
                                      QLatin1Char('\n'));
    }
    m_jobs.SetJobError(job, reason);
}

void TScheduler::OnEnded(TJobHandle job, const TJobWorker* worker) {
    const auto found = m_workers.find(job);
    // The pointer is compared as well as the handle, so a late Ended from an earlier worker of the
    // same job cannot remove its present one.
    if (found == m_workers.end() || found->second.get() != worker) {
        return;
    }
    // Ended comes last: the worker can go now.
    m_workers.erase(found);
    // The worker has removed what it left unfinished.
    m_jobs.SetJobUnfinishedOutput(job, QString());
    LogFmt(QStringLiteral("OnTreadTerminate()  LEFT = %d"), {QString::number(WorkerCount())});
    // Sent after the erase, so that the list, when it asks, already sees the job without a worker.
    m_jobs.ApplyJobEvent(job, TJobEvent::WorkerEnded);
    // The freed slot is offered to the waiting jobs before the test for an empty map. The other
    // way round, a run with a single worker would be reported over after its first job.
    CheckConverters();
    if (m_workers.empty()) {
        ReportRunResult();
    }
}

void TScheduler::ReportRunResult() {
    // Counted before any signal goes out: a slot that begins a new run would empty the job set.
    const TRunCounts counts = m_run.Counts(m_jobs);
    m_run.End();
    // Comes after End, so the percentage now reads NoRun and listeners are told so.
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
    // An empty confirm function counts as No: nothing is stopped.
    if (confirm && confirm(XMLLanguage().Text(QStringLiteral("cSTerminateAllQ")))) {
        TerminateAllQuiet();
    }
}

void TScheduler::TerminateAllQuiet() {
    // Set before the first worker is told to stop, so that none of the freed slots is filled again
    // as the workers end.
    m_stopRequested = true;
    m_allPaused = false;
    const std::vector<TJobHandle> jobs = AllJobs();
    for (TJobHandle job : jobs) {
        AbortNode(job);
    }
    // Queued jobs have no worker whose end would change their state, so they are taken out of the
    // queue here. The run itself goes on until the last worker has ended.
    for (TJobHandle job : jobs) {
        if (m_jobs.JobStatus(job) == TJobState::Queued) {
            m_jobs.ApplyJobEvent(job, TJobEvent::Unqueue);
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
    // Goes by the last command for all jobs, not by the states of the jobs: pausing single rows
    // does not change what this does next.
    if (m_allPaused) {
        ResumeAll();
    } else {
        PauseAll();
    }
}

void TScheduler::PauseNode(TJobHandle job) {
    TJobWorker* worker = WorkerOf(job);
    // A job in any other state is left alone, so pausing a mixed selection, or pausing twice,
    // reaches just the jobs that are converting.
    if (worker == nullptr || m_jobs.JobStatus(job) != TJobState::Converting) {
        return;
    }
    LogFmt(QStringLiteral("PauseNode($%s)"), {HandleText(job)});
    worker->Pause();
    m_jobs.ApplyJobEvent(job, TJobEvent::Pause);
}

void TScheduler::ResumeNode(TJobHandle job) {
    TJobWorker* worker = WorkerOf(job);
    if (worker == nullptr || m_jobs.JobStatus(job) != TJobState::Paused) {
        return;
    }
    LogFmt(QStringLiteral("ResumeNode($%s)"), {HandleText(job)});
    worker->Resume();
    m_jobs.ApplyJobEvent(job, TJobEvent::Resume);
}

void TScheduler::TerminateWorker(TJobHandle job) {
    TJobWorker* worker = WorkerOf(job);
    const TJobState state = m_jobs.JobStatus(job);
    // A job that is already terminating is not told a second time. Its worker stays in m_workers,
    // and its slot stays taken, until OnEnded.
    if (worker == nullptr || (state != TJobState::Converting && state != TJobState::Paused)) {
        return;
    }
    worker->Terminate();
    m_jobs.ApplyJobEvent(job, TJobEvent::Terminate);
}

void TScheduler::AbortNode(TJobHandle job) {
    if (HasWorker(job)) {
        LogFmt(QStringLiteral("AbortNode($%s)"), {HandleText(job)});
        TerminateWorker(job);
    }
}

void TScheduler::ResetNode(TJobHandle job) {
    // A job that is still being worked on has to end first, and a handle whose record is gone is
    // ignored.
    if (m_jobs.Record(job) == nullptr || HasWorker(job)) {
        return;
    }
    LogFmt(QStringLiteral("ResetNode($%s)"), {HandleText(job)});
    // While workers run, the job waits for one of them.
    m_jobs.ApplyJobEvent(job, m_workers.empty() ? TJobEvent::Reset : TJobEvent::Queue);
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
        TerminateWorker(job);
    }
}

void TScheduler::Reset(const QList<TJobHandle>& selected) {
    for (TJobHandle job : selected) {
        ResetNode(job);
    }
}

// Jobs without a worker are passed over and the level is not stored for them; when they start they
// get ConverterPriority().
void TScheduler::SetPriority(const QList<TJobHandle>& selected, int level) {
    for (TJobHandle job : selected) {
        if (TJobWorker* worker = WorkerOf(job)) {
            ApplyPriority(job, *worker, level);
        }
    }
}

void TScheduler::ApplyPriority(TJobHandle job, TJobWorker& worker, int level) {
    const bool accepted = worker.SetPriority(level);
    const int inForce = worker.Priority();
    // The level is read back as well, since the one in force decides: asking for 2 and finding 1
    // is reported as refused "high (2)", keeping "above normal (1)".
    if (accepted && inForce == level) {
        return;
    }
    const TTreeViewRecord* record = m_jobs.Record(job);
    // All three texts go into one arg() call, which replaces the markers in a single pass; with
    // chained calls a "%3" inside a file name would be taken for a marker.
    const QString text =
        QStringLiteral("The system refused priority %1 for \"%2\"; its encoder keeps priority %3.")
            .arg(PriorityName(level), record != nullptr ? record->Filename : HandleText(job),
                 PriorityName(inForce));
    Log(text);
    emit PriorityRefused(job, text);
}

// Jobs without a worker do not count: levels 0, no worker, 0 give 0, while 0 and 1 give
// NoCommonPriority, as does a selection without any worker.
int TScheduler::CommonPriority(const QList<TJobHandle>& selected) const {
    int common = NoCommonPriority;
    bool first = true;
    for (TJobHandle job : selected) {
        const TJobWorker* worker = WorkerOf(job);
        if (worker == nullptr) {
            continue;
        }
        const int priority = worker->Priority();
        if (first) {
            common = priority;
            first = false;
        } else if (priority != common) {
            return NoCommonPriority;
        }
    }
    return common;
}

// Requires that no worker is left, so after a stop the command stays disabled until the last Ended
// has been handled.
bool TScheduler::CanConvertAll() const {
    return m_jobs.Count() > 0 && m_workers.empty() && m_jobs.AnyJobNotConverted();
}

bool TScheduler::CanTerminateAll() const {
    return !m_workers.empty();
}

// The same test as in PauseNode. One fitting job is enough to enable the command, which then skips
// the others.
bool TScheduler::CanPause(const QList<TJobHandle>& selected) const {
    return std::any_of(selected.begin(), selected.end(), [this](TJobHandle job) {
        return HasWorker(job) && m_jobs.JobStatus(job) == TJobState::Converting;
    });
}

bool TScheduler::CanResume(const QList<TJobHandle>& selected) const {
    return std::any_of(selected.begin(), selected.end(), [this](TJobHandle job) {
        return HasWorker(job) && m_jobs.JobStatus(job) == TJobState::Paused;
    });
}

// CanSetPriority uses this answer too, so a test of the state added here would also narrow when a
// priority can be set.
bool TScheduler::CanTerminate(const QList<TJobHandle>& selected) const {
    return std::any_of(selected.begin(), selected.end(),
                       [this](TJobHandle job) { return HasWorker(job); });
}

// Mirrors the guard of ResetNode; the two have to change together, or the command would be enabled
// for jobs it then ignores.
bool TScheduler::CanReset(const QList<TJobHandle>& selected) const {
    return std::any_of(selected.begin(), selected.end(), [this](TJobHandle job) {
        return m_jobs.Record(job) != nullptr && !HasWorker(job);
    });
}
