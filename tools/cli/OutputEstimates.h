#pragma once

#include "engine/SizeEstimate.h"
#include "joblist/Scheduler.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TJobListModel;

// One job's expected output size, or why it is unknown.
struct TFileEstimate {
    QString File;
    TSizeEstimate Estimate; // Samples with its bytes once the samples ran; Bytes 0 when unknown
    QString Problem;        // why the size is unknown
};

// The expected output sizes of every job of the list with the setup. Constant quality profiles
// run their sample encodes one job after the other when `sample` says so for the job's
// estimate; `stop` cancels the running one. Handles events on the UI thread meanwhile.
class OutputEstimates {
public:
    using TSampleWanted = std::function<bool(const TJobRequest& request)>;

    OutputEstimates(const TJobListModel& jobs, TConversionSetup setup, QString encoder);

    std::vector<TFileEstimate> Run(const TSampleWanted& sample);
    // From any handler while Run runs: cancels the running samples and starts no other.
    void Stop();

private:
    const TJobListModel& jobs_;
    TConversionSetup setup_;
    QString encoder_;
    std::function<void()> cancel_;
    bool stopped_ = false;
};

// "clip.mov: ≈ 12.3 MB (bitrate)", or "clip.mov: size unknown (why)".
QString EstimateLine(const TFileEstimate& estimate);

// The sum of the known sizes and the number of unknown ones.
struct TEstimateTotal {
    int64_t Bytes = 0;
    int Unknown = 0;
};
TEstimateTotal TotalOf(const std::vector<TFileEstimate>& estimates);

// "Total: ≈ 40.1 MB (1 file of unknown size)".
QString TotalLine(const TEstimateTotal& total);

// Why the outputs do not fit into the free space of the folder, naming both sizes; empty when
// they fit or the free space is not known. Unknown sizes count as 0 (said in the text).
QString FreeSpaceProblem(const TEstimateTotal& total, std::optional<int64_t> free,
                         const QString& folder);
