#pragma once

#include "joblist/JobListModel.h"
#include "support/StringWithValue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TConverterThread;

// What every job of a run gets besides its own input file: taken from the output format panel
// when each worker is created.
struct TConversionSetup {
    QString OutputFolder;
    QString Extension; // with its leading point
    std::vector<TStringWithValue> Options;
};

// Runs the queued jobs of the job list with at most ConverterThreads() workers at once. The job
// list itself is the queue: rows are read from top to bottom with their status texts and flags.
// Every operation runs on the UI thread.
class TScheduler : public QObject {
    Q_OBJECT

public:
    // The setup of the next worker; nothing while there is no output format with a profile.
    using TSetupSource = std::function<std::optional<TConversionSetup>()>;
    using TConfirm = TJobListModel::TConfirm;

    // No common priority of the selected rows.
    static constexpr int NoCommonPriority = -1000;

    TScheduler(TJobListModel& jobs, TSetupSource setup, QObject* parent = nullptr);
    // Stops every job quietly and waits for the workers.
    ~TScheduler() override;
    TScheduler(const TScheduler&) = delete;
    TScheduler& operator=(const TScheduler&) = delete;

    // The encoder program the workers run; the one in the application folder when empty.
    void SetEncoder(const QString& path) { m_encoder = path; }

    bool StopRequested() const { return m_stopRequested; }
    bool AllPaused() const { return m_allPaused; }

    // Queues every job that is not OK and starts workers. False (and nothing done) when there is
    // no setup.
    bool ConvertAll();
    void CheckConverters();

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
    void SetPriority(const QList<TJobHandle>& selected, int level);
    int CommonPriority(const QList<TJobHandle>& selected) const;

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
    // The end of a run that was not stopped: whether any job failed.
    void RunResult(bool hasErrors);
    // A worker started on a job.
    void JobStarted(TJobHandle job);

private:
    void StartJob(TJobHandle job, const TConversionSetup& setup);
    void OnWorkerStatus(TConverterThread& worker, uint8_t kind, const QString& text);
    void OnWorkerConverted(TConverterThread& worker);
    void OnWorkerTerminate(TConverterThread& worker);
    void ReportRunResult();
    void AbortWorker(TTreeViewRecord& record);
    TConverterThread* WorkerOf(TJobHandle job) const;
    std::vector<TJobHandle> AllJobs() const;

    TJobListModel& m_jobs;
    TSetupSource m_setup;
    QString m_encoder;
    bool m_stopRequested = false;
    bool m_allPaused = false;
    std::map<TConverterThread*, std::unique_ptr<TConverterThread>> m_workers;
};
