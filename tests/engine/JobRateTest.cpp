#include "engine/JobRate.h"

#include <gtest/gtest.h>

#include <limits>

TEST(JobRate, EstimateFromTheEncodersSpeed) {
    constexpr qint64 kNone = TJobRate::NoEstimate;
    const struct {
        qint64 position, duration;
        double speed;
        qint64 elapsed;
        TJobRate rate;
    } cases[] = {
        // 60 s left at twice real time: 30 s.
        {40000, 100000, 2.0, 5000, {2.0, 30000}},
        // Rounded up to a whole second, so "no time left" means done.
        {99900, 100000, 1.0, 5000, {1.0, 1000}},
        {100000, 100000, 1.0, 5000, {1.0, 0}},
        // Beyond the expected end: nothing left, never a negative time.
        {120000, 100000, 1.0, 5000, {1.0, 0}},
        // Too early for an estimate; the speed is shown at once.
        {1000, 100000, 0.5, kEstimateAfterMs - 1, {0.5, kNone}},
        {1000, 100000, 0.5, kEstimateAfterMs, {0.5, 198000}},
        // No duration, or no speed: nothing to estimate from.
        {40000, 0, 2.0, 5000, {2.0, kNone}},
        {40000, 100000, 0.0, 5000, {0.0, kNone}},
        {40000, 100000, -1.0, 5000, {0.0, kNone}},
        {40000, 100000, std::numeric_limits<double>::infinity(), 5000, {0.0, kNone}},
        // A crawling encoder gives a huge time, not an overflow.
        {0,
         std::numeric_limits<qint64>::max(),
         1e-300,
         5000,
         {1e-300, std::numeric_limits<qint64>::max() / 1000 * 1000}},
    };
    for (const auto& c : cases) {
        const TJobRate rate = JobRateOf(c.position, c.duration, c.speed, c.elapsed);
        EXPECT_EQ(rate, c.rate) << c.position << " of " << c.duration << " at " << c.speed
                                << "x after " << c.elapsed << " ms: " << rate.Speed << "x, "
                                << rate.RemainingMs << " ms";
    }
}
