#pragma once

#include "engine/SizeEstimate.h"
#include "joblist/Scheduler.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The bytes free to the user on the file system of the folder, or of its nearest existing parent
// when it does not exist (yet); nothing when no such folder can be read.
std::optional<int64_t> FreeBytesAt(const QString& folder);

// Keeps the expected output size of each job of the list with the setup in use. A job is estimated
// when it is added, when its media information is read and, every job anew, when what the
// estimates depend on changes (the extension, the options, the user's choices). Jobs that only
// sample encodes can tell about are sampled in the background, one at a time, and only when the
// list and the setup have been quiet for a while and no conversion runs; a sample is cancelled at
// once when its job starts or is removed, when a run starts, or when the setup changes (it is then
// made again). A failed sample leaves the job's size unknown until something changes. Every
// operation runs on the UI thread.
class TSizeEstimator : public QObject {
    Q_OBJECT

public:
    // The free bytes of the file system a folder lies on (the folder need not exist yet); nothing
    // when it cannot be told.
    using TFreeSpaceSource = std::function<std::optional<int64_t>(const QString& folder)>;

    // What tells a job's size without encoding (EstimateOutputSize's form).
    using TEstimateFunction = std::function<decltype(EstimateOutputSize)>;

    // How long the list and the setup must be quiet before a sample starts.
    static constexpr int DefaultQuietMs = 1500;

    TSizeEstimator(TJobListModel& jobs, TScheduler& scheduler, TScheduler::TSetupSource setup,
                   QObject* parent = nullptr);
    // Cancels the sample that runs.
    ~TSizeEstimator() override;
    TSizeEstimator(const TSizeEstimator&) = delete;
    TSizeEstimator& operator=(const TSizeEstimator&) = delete;

    // Tells the sizes; EstimateOutputSize unless set otherwise. Set before jobs are added.
    void SetEstimateFunction(TEstimateFunction estimate) { m_estimate = std::move(estimate); }
    // Makes each sampler; MakeEncoderSampler unless set otherwise.
    void SetSamplerFactory(TSamplerFactory factory) { m_makeSampler = std::move(factory); }
    // Where the free space of a folder is learnt; the file system's figure unless set otherwise.
    void SetFreeSpaceSource(TFreeSpaceSource source) { m_freeSpace = std::move(source); }
    void SetQuietMs(int ms) { m_quiet.setInterval(ms); }

    // The setup may have changed: when what an estimate depends on differs from the last setup,
    // the sample that runs is cancelled and every job is estimated anew.
    void SetupMayHaveChanged();

    // The job whose samples are being encoded now; 0 when none is.
    TJobHandle SampledJob() const { return m_sampledJob; }

    // What a run started now would need beyond the output folder's free space.
    struct TSpaceShortage {
        int64_t Needed = 0; // the sum of the estimates of the jobs the run would start
        int64_t Free = 0;
        QString Folder; // the output folder
    };
    // Nothing when the jobs' estimates fit, when the free space cannot be told or when there is
    // no setup. The jobs a run would start are the ones not converted and without a worker; a
    // job whose size is unknown counts as 0.
    std::optional<TSpaceShortage> SpaceShortage();

private:
    void EstimateJob(TJobHandle job, const TConversionSetup& setup);
    void EstimateJobs(int firstRow, int lastRow);
    // Cancels the sample that runs; its job keeps waiting for one.
    void CancelSample();
    // Starts the quiet time after which the next sample starts, when some job waits for one.
    void ScheduleSample();
    void StartNextSample();
    void EndSample(std::optional<qint64> bytes);
    bool MaySample() const;
    // Whether the job waits for a sample: it shows its estimate, has no worker, and only samples
    // tell.
    bool WaitsForSample(int row) const;

    TJobListModel& m_jobs;
    TScheduler& m_scheduler;
    TScheduler::TSetupSource m_setup;
    TEstimateFunction m_estimate;
    TSamplerFactory m_makeSampler;
    TFreeSpaceSource m_freeSpace;
    // The setup of the estimates in the list.
    std::optional<TConversionSetup> m_estimated;
    QTimer m_quiet;
    std::unique_ptr<TSizeSampler> m_sampler;
    TJobHandle m_sampledJob = 0;
};
