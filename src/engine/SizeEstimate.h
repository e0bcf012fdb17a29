#pragma once

#include "engine/JobPlan.h"
#include "engine/JobWorker.h"
#include "engine/VideoInfo.h"
#include "support/StringWithValue.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An output's expected size, known before anything is converted.
struct TSizeEstimate {
    enum class TBasis : uint8_t {
        Unknown, // nothing to go on (no duration, an option the estimate does not know)
        Bitrate, // the profile's bitrates (and copied streams' sizes) times the duration
        Samples, // constant quality: only sample encodes tell; Bytes is 0 until they ran
        Target,  // the job fills a target size
    };
    TBasis Basis = TBasis::Unknown;
    int64_t Bytes = 0; // 0 while unknown

    bool operator==(const TSizeEstimate&) const = default;
};

// What the options, the user's choices and the input's information tell without encoding: the
// bitrates of encoded streams and the input's sizes of copied streams (with the decision
// MakeJobPlan would take) times the input's duration, plus the container's overhead; the target
// when there is one; Samples when a stream is encoded at constant quality. Pure.
TSizeEstimate EstimateOutputSize(const TVideoInfo& info,
                                 const std::vector<TStringWithValue>& options,
                                 const TJobChoices& choices, const QString& extension);

// Runs sample encodes of one input with the job's options in the background (short pieces spread
// over the file, written to a temporary folder that is removed) and from their sizes tells the
// whole output's expected size. Made and used on the UI thread; its signals come there. Exactly
// one of Estimated or Failed follows Start, unless it is cancelled first; after Cancel (or
// deletion) nothing is sent, its encoders are killed and its files removed.
class TSizeSampler : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void Start() = 0;
    virtual void Cancel() = 0;

signals:
    void Estimated(qint64 bytes);
    void Failed(const QString& reason);
};

// Makes the sampler of a job's request (input, read information, options, choices, extension,
// encoder); the window is given one, tests a scripted one.
using TSamplerFactory = std::function<std::unique_ptr<TSizeSampler>(const TJobRequest& request)>;

// The sampler that runs the real encoder.
std::unique_ptr<TSizeSampler> MakeEncoderSampler(const TJobRequest& request);
