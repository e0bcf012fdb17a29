/*
 * Works out a conversion's speed and remaining time, returning early with what is known so far.
 */
#include "JobRate.h"

#include <cmath>
#include <limits>

TJobRate JobRateOf(qint64 positionMs, qint64 durationMs, double speed, qint64 elapsedMs) {
    TJobRate rate;
    if (!(speed > 0.0) || !std::isfinite(speed)) {
        return rate;
    }
    rate.Speed = speed;
    if (durationMs <= 0 || elapsedMs < kEstimateAfterMs) {
        return rate;
    }
    // With 6000 ms left at speed 2.5 this gives 2400, which ends up as 3000.
    const double left = static_cast<double>(std::max<qint64>(durationMs - positionMs, 0)) / speed;
    // Whole seconds, rounded up: "0 s left" only when nothing is left.
    const double seconds = std::ceil(left / 1000.0);
    constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / 1000;
    // Compared before the cast, since converting a double outside qint64's range is undefined.
    rate.RemainingMs = seconds >= static_cast<double>(kMaxSeconds)
                           ? kMaxSeconds * 1000
                           : static_cast<qint64>(seconds) * 1000;
    return rate;
}
