/*
 * Keeps a size estimate on the rows of the job list and compares their sum with the free disk
 * space. Signals from the list lead to EstimateJobs, which stores what the estimate function
 * answers at once; an answer with basis Samples and 0 bytes marks a row that still needs sample
 * encodes. For such rows ScheduleSample starts the quiet timer, StartNextSample runs one sampler,
 * and EndSample stores its result and schedules again, so waiting rows are worked off one after
 * another. While a sample runs, m_sampler holds it and m_sampledJob names its job; both are
 * cleared together.
 */
#include "SizeEstimator.h"

#include "support/DebugLog.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace {

// Whether two setups give every job the same estimate (the output folder does not matter).
bool SameEstimates(const TConversionSetup& one, const TConversionSetup& other) {
    // Options are compared pair by pair in list order, so the same options in another order count
    // as a change and merely cause a new estimate.
    const auto sameOption = [](const TStringWithValue& a, const TStringWithValue& b) {
        return a.Name == b.Name && a.Value == b.Value;
    };
    const TJobChoices& a = one.Choices;
    const TJobChoices& b = other.Choices;
    return one.Extension == other.Extension &&
           std::equal(one.Options.begin(), one.Options.end(), other.Options.begin(),
                      other.Options.end(), sameOption) &&
           a.TwoPass == b.TwoPass && a.CopyStreams == b.CopyStreams &&
           a.TargetBytes == b.TargetBytes;
}

} // namespace

std::optional<int64_t> FreeBytesAt(const QString& folder) {
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    // The path is made absolute and free of ".." so that cutting off its last part really leads to
    // the parent folder.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // Climbs to the nearest existing folder: for /data/out/new with only /data present it tries
    // /data/out/new, then /data/out, and stops at /data.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        // A root is its own parent, so a drive that is not there ends the loop here instead of
        // repeating it forever.
        if (parent == path) {
            return std::nullopt;
        }
        path = parent;
    }
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady()) {
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

TSizeEstimator::TSizeEstimator(TJobListModel& jobs, TScheduler& scheduler,
                               TScheduler::TSetupSource setup, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_scheduler(scheduler), m_setup(std::move(setup)),
      m_estimate(EstimateOutputSize),
      m_makeSampler([](const TJobRequest& request) { return MakeEncoderSampler(request); }),
      m_freeSpace([](const QString& folder) { return FreeBytesAt(folder); }) {
    // Starting a running timer restarts it, so with a single shot each new change pushes the
    // sample back by the full quiet time.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(DefaultQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &TSizeEstimator::StartNextSample);

    connect(&m_jobs, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { EstimateJobs(first, last); });
    // The running sample was made from the old information, so it is dropped before the row is
    // estimated again. A job no longer in the list has a negative row, which EstimateJobs ignores.
    connect(&m_jobs, &TJobListModel::JobInfoChanged, this, [this](TJobHandle job) {
        if (job == m_sampledJob) {
            CancelSample();
        }
        const int row = m_jobs.RowOf(job);
        EstimateJobs(row, row);
    });
    // The rows are already gone when this signal arrives, so the sampled job is looked up by its
    // handle; a negative row means it was among them.
    connect(&m_jobs, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_sampledJob != 0 && m_jobs.RowOf(m_sampledJob) < 0) {
            CancelSample();
        }
        ScheduleSample();
    });
    connect(&m_jobs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // A job that becomes Ready again waits for its sample after a quiet time.
                if (roles.contains(TJobListModel::StatusRole)) {
                    ScheduleSample();
                }
            });
    connect(&m_scheduler, &TScheduler::JobStarted, this, [this](TJobHandle job) {
        if (job == m_sampledJob) {
            CancelSample();
        }
    });
    // MaySample refuses while a run is on, so nothing is scheduled here; RunOver starts the quiet
    // time again.
    connect(&m_scheduler, &TScheduler::RunStarted, this, &TSizeEstimator::CancelSample);
    connect(&m_scheduler, &TScheduler::RunOver, this, &TSizeEstimator::ScheduleSample);
}

TSizeEstimator::~TSizeEstimator() {
    CancelSample();
}

void TSizeEstimator::SetupMayHaveChanged() {
    const std::optional<TConversionSetup> setup = m_setup ? m_setup() : std::nullopt;
    // Equal means that both setups are absent, or that both are present and give the same
    // estimates.
    const bool same = setup.has_value() == m_estimated.has_value() &&
                      (!setup || SameEstimates(*setup, *m_estimated));
    if (same) {
        return;
    }
    CancelSample();
    // Must be set before EstimateJobs, which asks for the setup itself only when m_estimated is
    // empty. With an empty list the last row is -1 and EstimateJobs returns at once.
    m_estimated = setup;
    EstimateJobs(0, m_jobs.Count() - 1);
}

void TSizeEstimator::EstimateJobs(int firstRow, int lastRow) {
    if (firstRow < 0 || lastRow < firstRow) {
        return;
    }
    // The first estimate fetches the setup; later calls reuse this copy until SetupMayHaveChanged
    // replaces it, so all rows rest on the same setup.
    if (!m_estimated && m_setup) {
        m_estimated = m_setup();
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        const TJobHandle job = m_jobs.HandleAt(row);
        if (m_estimated) {
            EstimateJob(job, *m_estimated);
        } else {
            m_jobs.SetJobEstimate(job, {});
        }
    }
    ScheduleSample();
}

void TSizeEstimator::EstimateJob(TJobHandle job, const TConversionSetup& setup) {
    const TTreeViewRecord* record = m_jobs.Record(job);
    if (record == nullptr) {
        return;
    }
    if (record->VideoInfo == TVideoInfo{}) {
        // Nothing read of the input yet: its information comes later.
        m_jobs.SetJobEstimate(job, {});
        return;
    }
    const TJobRequest request = m_scheduler.MakeRequest(job, setup);
    // Replaces the stored estimate, even one gained from samples; if the new answer is again basis
    // Samples with 0 bytes, the row waits for a fresh sample.
    m_jobs.SetJobEstimate(
        job, m_estimate(record->VideoInfo, request.Options, request.Choices, request.Extension));
}

bool TSizeEstimator::WaitsForSample(int row) const {
    const TSizeEstimate estimate = m_jobs.JobEstimate(m_jobs.HandleAt(row));
    return TJobListModel::ShowsEstimate(m_jobs.StatusAt(row)) && !m_jobs.HasWorkerAt(row) &&
           estimate.Basis == TSizeEstimate::TBasis::Samples && estimate.Bytes == 0;
}

bool TSizeEstimator::MaySample() const {
    return m_estimated && !m_scheduler.Running() && m_scheduler.WorkerCount() == 0;
}

void TSizeEstimator::ScheduleSample() {
    // EndSample schedules again when the running sample is over, so there is no need for the timer
    // now.
    if (m_sampler) {
        return;
    }
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (WaitsForSample(row)) {
            m_quiet.start();
            return;
        }
    }
}

void TSizeEstimator::StartNextSample() {
    // Checked again because a run or a worker may have started during the quiet time. MaySample
    // also guarantees that m_estimated holds a value for the request below.
    if (m_sampler || !MaySample()) {
        return;
    }
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (!WaitsForSample(row)) {
            continue;
        }
        const TJobHandle job = m_jobs.HandleAt(row);
        m_sampler = m_makeSampler(m_scheduler.MakeRequest(job, *m_estimated));
        if (!m_sampler) {
            LogFmt(QStringLiteral("No size sampler made for %s"), {m_jobs.RecordAt(row)->Filename});
            // The default estimate replaces the waiting mark, and the loop goes on to the next
            // waiting row.
            m_jobs.SetJobEstimate(job, {});
            continue;
        }
        // The job is noted and the signals are connected before Start, so that a result reported
        // from within Start would already find its job.
        m_sampledJob = job;
        connect(m_sampler.get(), &TSizeSampler::Estimated, this,
                [this](qint64 bytes) { EndSample(bytes); });
        // The file name is copied into the handler, which therefore does not depend on the row
        // still being in place when the failure arrives.
        connect(m_sampler.get(), &TSizeSampler::Failed, this,
                [this, name = m_jobs.RecordAt(row)->Filename](const QString& reason) {
                    LogFmt(QStringLiteral("Size samples of %s failed: %s"), {name, reason});
                    EndSample(std::nullopt);
                });
        m_sampler->Start();
        return;
    }
}

void TSizeEstimator::EndSample(std::optional<qint64> bytes) {
    // Both members are cleared before the estimate is stored, because ScheduleSample does nothing
    // while m_sampler is set.
    const TJobHandle job = m_sampledJob;
    m_sampledJob = 0;
    // The sampler is the sender: it goes once its signal has been handled.
    m_sampler.release()->deleteLater();
    TSizeEstimate estimate;
    // A result of 0 must not be stored with basis Samples: WaitsForSample would read it as still
    // waiting and sample the same job again and again. It is stored as the default estimate, like
    // a failure.
    if (bytes && *bytes > 0) {
        estimate = {TSizeEstimate::TBasis::Samples, *bytes};
    }
    m_jobs.SetJobEstimate(job, estimate);
    ScheduleSample();
}

void TSizeEstimator::CancelSample() {
    if (!m_sampler) {
        return;
    }
    // Disconnected first, so that a signal sent during Cancel cannot reach EndSample, which would
    // release the sampler while it is still in use here.
    m_sampler->disconnect(this);
    m_sampler->Cancel();
    m_sampler.reset();
    m_sampledJob = 0;
}

std::optional<TSizeEstimator::TSpaceShortage> TSizeEstimator::SpaceShortage() {
    SetupMayHaveChanged();
    // Asked for anew instead of using m_estimated, whose output folder may be out of date:
    // SetupMayHaveChanged keeps the old copy when only the folder differs.
    const std::optional<TConversionSetup> setup = m_setup ? m_setup() : std::nullopt;
    if (!setup) {
        return std::nullopt;
    }
    int64_t needed = 0;
    for (int row = 0; row < m_jobs.Count(); ++row) {
        if (m_jobs.StatusAt(row) != TJobState::Done && !m_jobs.HasWorkerAt(row)) {
            needed += m_jobs.JobEstimate(m_jobs.HandleAt(row)).Bytes;
        }
    }
    if (needed == 0 || !m_freeSpace) {
        return std::nullopt;
    }
    const std::optional<int64_t> free = m_freeSpace(setup->OutputFolder);
    // Needing exactly the free space still counts as fitting: 5000 bytes needed with 5000 free is
    // no shortage, with 4999 free it is.
    if (!free || needed <= *free) {
        return std::nullopt;
    }
    return TSpaceShortage{needed, *free, setup->OutputFolder};
}
