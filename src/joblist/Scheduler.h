#pragma once

#include "engine/JobWorker.h"
#include "joblist/JobListModel.h"
#include "joblist/RunProgress.h"
#include "support/StringWithValue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// What every job of a run gets besides its own input file: taken from the output format panel
// when each worker is created.
struct TConversionSetup {
    QString OutputFolder;
    QString Extension; // with its leading point
    std::vector<TStringWithValue> Options;
    TJobChoices Choices;
};

// What the worker of the job of the record is given: its input, the information read of it, and
// the setup with the output folder below which the job writes.
TJobRequest JobRequestOf(const TTreeViewRecord& record, TJobHandle job,
                         const TConversionSetup& setup, const QString& encoder);

// Runs the queued jobs of the job list with at most ConverterThreads() workers at once. The job
// list itself is the queue: rows are read from top to bottom with their states. The scheduler
// alone owns the workers, knows which job each one converts and counts them; the list asks it.
// It changes a job's state only by sending the list the job's events, from its own commands and
// from what the job's worker reports. Every operation runs on the UI thread.
class TScheduler : public QObject {
    Q_OBJECT

public:
    // The setup of the next worker; nothing while there is no output format with a profile.
    using TSetupSource = std::function<std::optional<TConversionSetup>()>;
    using TConfirm = TJobListModel::TConfirm;

    // No common priority of the selected rows.
    static constexpr int NoCommonPriority = -1000;

    TScheduler(TJobListModel& jobs, TSetupSource setup, QObject* parent = nullptr);
    // Stops every job quietly, waits for the workers and stops answering the list's questions.
    ~TScheduler() override;
    TScheduler(const TScheduler&) = delete;
    TScheduler& operator=(const TScheduler&) = delete;

    // The encoder program the workers run; DefaultEncoder() when empty.
    void SetEncoder(const QString& path) { m_encoder = path; }
    // Makes each new worker; MakeEncoderWorker unless set otherwise.
    void SetWorkerFactory(TWorkerFactory factory) { m_makeWorker = std::move(factory); }

    bool StopRequested() const { return m_stopRequested; }
    bool AllPaused() const { return m_allPaused; }

    // Queues every job that is not OK and starts workers. False (and nothing done) when there is
    // no setup.
    bool ConvertAll();
    // Starts as many waiting jobs as the limit allows; while a run goes on, every job that can
    // start joins it.
    void CheckConverters();
    // A start asked for from outside: a run of every job not converted, or, while a run goes on,
    // the waiting jobs join it. Empty text when jobs started or joined; otherwise why nothing could
    // start (also logged).
    QString StartOrJoin();
    // Whether a run goes on: from Convert all until its last worker has ended.
    bool Running() const { return m_run.Running(); }
    // Counts the runs begun, so that a caller can tell whether the run it saw is still the one
    // that goes on.
    int RunNumber() const { return m_runNumber; }

    // Stops all jobs after the confirmation says Yes.
    void TerminateAll(const TConfirm& confirm);
    void TerminateAllQuiet();
    void PauseAll();
    void ResumeAll();
    void PauseOrResumeAll();

    void PauseNode(TJobHandle job);
    void ResumeNode(TJobHandle job);
    void AbortNode(TJobHandle job);
    void ResetNode(TJobHandle job);

    // Commands on the selected rows, walked in selection order.
    void Pause(const QList<TJobHandle>& selected);
    void Resume(const QList<TJobHandle>& selected);
    void Terminate(const QList<TJobHandle>& selected);
    void Reset(const QList<TJobHandle>& selected);
    // Gives the encoder of each selected job that has a worker the level; a level the system
    // refuses is reported by PriorityRefused and the job keeps the level in force.
    void SetPriority(const QList<TJobHandle>& selected, int level);
    // The level in force shared by the selected jobs that have a worker, or NoCommonPriority.
    int CommonPriority(const QList<TJobHandle>& selected) const;

    // The overall percentage of the run that goes on (see TRunProgress), or TRunProgress::NoRun.
    int OverallPercent() const { return m_run.OverallPercent(m_jobs); }

    // Whether a job has a worker now (from its start until its end has been handled).
    bool HasWorker(TJobHandle job) const;
    // The number of workers now.
    int WorkerCount() const { return static_cast<int>(m_workers.size()); }

    // What a worker made now for the job would be given with the setup. The job must exist.
    TJobRequest MakeRequest(TJobHandle job, const TConversionSetup& setup) const;

    // When the commands are enabled.
    bool CanConvertAll() const;
    bool CanTerminateAll() const;
    bool CanPauseOrResumeAll() const { return CanTerminateAll(); }
    bool CanPause(const QList<TJobHandle>& selected) const;
    bool CanResume(const QList<TJobHandle>& selected) const;
    bool CanTerminate(const QList<TJobHandle>& selected) const;
    bool CanReset(const QList<TJobHandle>& selected) const;
    bool CanSetPriority(const QList<TJobHandle>& selected) const { return CanTerminate(selected); }

signals:
    // The output format panel is to be enabled or disabled.
    void OutputPanelEnabled(bool enabled);
    // A run begins (Convert all); RunOver follows at its end, whichever way it ends.
    void RunStarted();
    // The end of a run that was not stopped: how many of its jobs converted and failed (sent
    // first), and whether any job of that run failed.
    void RunEnded(TRunCounts counts);
    void RunResult(bool hasErrors);
    // Every end of a run, stopped or not.
    void RunOver();
    // The overall percentage of the run changed; TRunProgress::NoRun when the run is over.
    void OverallProgressChanged(int percent);
    // A worker started on a job.
    void JobStarted(TJobHandle job);
    // The system refused a job's priority level; the text says which job and which level, and the
    // level that stays in force.
    void PriorityRefused(TJobHandle job, const QString& text);

private:
    void StartJob(TJobHandle job, const TConversionSetup& setup);
    void Connect(TJobHandle job, TJobWorker& worker);
    // Gives the job's encoder the level; reports a refused level by PriorityRefused.
    void ApplyPriority(TJobHandle job, TJobWorker& worker, int level);
    void OnConverted(TJobHandle job, const QString& outputFile);
    void OnFailed(TJobHandle job, const QString& reason);
    void OnEnded(TJobHandle job, const TJobWorker* worker);
    void ReportRunResult();
    void UpdateOverallProgress();
    void TerminateWorker(TJobHandle job);
    TJobWorker* WorkerOf(TJobHandle job) const;
    // A job's eligibility to start now, read from its state.
    bool IsEligible(int row) const;
    std::vector<TJobHandle> AllJobs() const;

    TJobListModel& m_jobs;
    TSetupSource m_setup;
    QString m_encoder;
    bool m_stopRequested = false;
    bool m_allPaused = false;
    TRunProgress m_run;
    int m_runNumber = 0;
    int m_overall = TRunProgress::NoRun;
    TWorkerFactory m_makeWorker;
    // The worker of each job that has one.
    std::unordered_map<TJobHandle, std::unique_ptr<TJobWorker>> m_workers;
};
