#pragma once

#include <QtGlobal>

// How fast a running job goes: the encoder's speed and the time it still needs.
struct TJobRate {
    // Seconds of media converted per second of work; 0 when unknown.
    double Speed = 0.0;
    // Milliseconds still needed, in whole seconds; NoEstimate while there is none.
    qint64 RemainingMs = NoEstimate;

    static constexpr qint64 NoEstimate = -1;
    bool operator==(const TJobRate&) const = default;
};

// A time estimate appears only after this much work, so it is not wild at the start.
inline constexpr qint64 kEstimateAfterMs = 3000;

// The rate of a job at a position (ms) of a duration (ms), with the encoder's speed, after it has
// worked for elapsedMs. No estimate without a duration or a speed, or before kEstimateAfterMs.
TJobRate JobRateOf(qint64 positionMs, qint64 durationMs, double speed, qint64 elapsedMs);
