#pragma once

#include "engine/StreamFit.h"
#include "engine/VideoInfo.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The share of a target size the first run aims at: a little under, so that the encoder's usual
// overshoot of its average still fits.
inline constexpr double kTargetAim = 0.975;
// A result this far under the target (as a share of it) is taken as filling it.
inline constexpr double kTargetLeeway = 0.05;
// At most this many runs at a corrected bitrate follow the first one that writes the output.
inline constexpr int kMaxTargetCorrections = 2;
// The least video bitrate worth encoding, in bits per pixel and frame: under it the picture is
// blocks.
inline constexpr double kMinBitsPerPixel = 0.03;

// How an output is made to fill a target size: the bitrate of the stream whose rate is chosen and
// what the rate does not move.
struct TTargetRate {
    int64_t TargetBytes = 0;
    // The option that carries the chosen rate: "-b:v", or "-b:a" for an output of sound alone.
    QString Option;
    int64_t Bitrate = 0; // bits per second
    // The bytes of the other streams (copied or encoded at a fixed rate) and of the container.
    int64_t FixedBytes = 0;
    int64_t DurationMs = 0;

    bool operator==(const TTargetRate&) const = default;
};

// The target plan of one job, or why the target cannot be met.
struct TTargetPlan {
    bool Ok = false;
    // Why the target cannot be met, in words; with the smallest size that would work when one
    // does.
    QString Refusal;
    TTargetRate Rate;
    // The audio stream's bitrate as planned (copied: the input's; encoded: the profile's or the
    // encoder's default); 0 without audio.
    int64_t AudioBitrate = 0;
    int64_t OverheadBytes = 0;

    bool operator==(const TTargetPlan&) const = default;
};

// Plans the bitrate that fills `targetBytes` with an output of the input `info` made with the
// profile's arguments (`profileArguments`, split) into a file with `extension` (with its point).
// `fits` is the copy decision for the input's streams (empty: every stream is encoded); a copied
// audio stream keeps its input's rate. `aim` is the share of the target the result aims at. Pure.
TTargetPlan PlanTargetSize(const TVideoInfo& info, const QStringList& profileArguments,
                           const std::vector<TStreamFit>& fits, const QString& extension,
                           int64_t targetBytes, double aim = kTargetAim);

// The profile's arguments with the planned rate in force: the rate's option set to the planned
// bitrate, the quality options that would override it dropped, a -maxrate under the rate raised
// (and its -bufsize with it); an encoded audio stream gets the rate the plan counted on.
QStringList TargetArguments(const QStringList& profileArguments, const TTargetPlan& plan);

// The arguments with the rate's option set to `bitrate` (bits per second) and a -maxrate that
// would cap it raised.
QStringList WithTargetBitrate(const QStringList& arguments, const QString& option, int64_t bitrate);

// What to do once a run has written `bytes` for the rate, after `corrections` corrected runs: run
// again while corrections are left when the output is over the target or more than the leeway
// under it.
struct TTargetCheck {
    enum class TAction : uint8_t {
        Keep,  // the output fits (or is as close as it gets); it is kept
        Rerun, // run again at Bitrate
        Fail,  // still over the target and no correction left
    };
    TAction Action = TAction::Keep;
    int64_t Bitrate = 0;
    QString Text; // for the job's log, or the reason of the failure

    bool operator==(const TTargetCheck&) const = default;
};

TTargetCheck CheckTargetResult(const TTargetRate& rate, int64_t bytes, int corrections);
