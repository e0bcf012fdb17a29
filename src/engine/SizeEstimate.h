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
#include <utility>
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

// What an estimate is made of, for the sample encodes: the streams whose size only samples tell,
// and the rest. EstimateOutputSize is this summed up.
struct TEstimateParts {
    TSizeEstimate::TBasis Basis = TSizeEstimate::TBasis::Unknown;
    qint64 DurationMSec = 0; // of the output: the input's, or less when the options cut it
    // The streams copied or encoded at a known bitrate, over the duration, and the container's
    // overhead for the whole output; with Samples, without the sampled streams.
    int64_t KnownBytes = 0;
    // Encoded at constant quality: the sample encodes give their size.
    bool SampleVideo = false;
    bool SampleAudio = false;
    QString Reason; // why nothing is known, for Unknown
};

TEstimateParts EstimateParts(const TVideoInfo& info, const std::vector<TStringWithValue>& options,
                             const TJobChoices& choices, const QString& extension);

// The bytes a container of the extension adds to its streams' own: a fixed part, a part per
// second of each kind of stream it holds, and a share of the streams' bytes.
int64_t ContainerOverhead(const QString& extension, qint64 durationMSec, bool video, bool audio,
                          int64_t streamBytes);

// The sample pieces of a file of the duration, in milliseconds: three 2-second pieces at 25 %,
// 50 % and 75 % of it, or the whole file as one piece when it is shorter than 8 seconds. Each
// piece is {start, length}. Empty for an unknown duration.
std::vector<std::pair<qint64, qint64>> SamplePieces(qint64 durationMSec);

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

// The sampler that runs the real encoder, at the priority level (-2 low to 2 high, as a job's):
// low for estimates made in the background, normal for one the user waits for.
std::unique_ptr<TSizeSampler> MakeEncoderSampler(const TJobRequest& request, int priority = -2);
