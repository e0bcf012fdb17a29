/*
 * Holds the job state machine to a hand-written transition table. The first test compares Next()
 * with every cell; the second derives the expected answers of MayStart() and IsActive() from
 * Next(), so it is only as good as the first. The last one keeps state and event names distinct,
 * which the failure messages of the others depend on.
 */
#include "joblist/JobState.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using S = TJobState;
using E = TJobEvent;
constexpr std::optional<S> x = std::nullopt; // the event cannot happen in that state

// Every event in every state: the row is the state before, the columns the events in the order
// of kAllJobEvents.
struct TRow {
    S From;
    // The size follows kAllJobEvents: a row with too many cells does not compile, but one with too
    // few gets empty cells at its end, which read as refused.
    std::array<std::optional<S>, kAllJobEvents.size()> To;
};

// clang-format off
//                      Queue      Unqueue  Start          Pause      Resume         Terminate       StepDone        LastStepDone Fail       WorkerEnded    Reset    Remove
const TRow kTable[] = {
    {S::None,        {{S::Queued, x,       S::Converting, x,         x,             x,              x,              x,           x,         x,             S::None, S::None}}},
    {S::Ready,       {{S::Queued, x,       S::Converting, x,         x,             x,              x,              x,           x,         x,             S::None, S::Ready}}},
    {S::Queued,      {{S::Queued, S::None, S::Converting, x,         x,             x,              x,              x,           x,         x,             S::None, S::Queued}}},
    {S::Converting,  {{x,         x,       x,             S::Paused, x,             S::Terminating, S::Converting,  S::Done,     S::Failed, S::Failed,     x,       x}}},
    {S::Paused,      {{x,         x,       x,             x,         S::Converting, S::Terminating, S::Paused,      S::Done,     S::Failed, S::Failed,     x,       x}}},
    {S::Terminating, {{x,         x,       x,             x,         x,             x,              S::Terminating, S::Done,     S::Terminating, S::Terminated, x,       x}}},
    {S::Terminated,  {{S::Queued, x,       x,             x,         x,             x,              x,              x,           x,         x,             S::None, S::Terminated}}},
    {S::Done,        {{S::Queued, x,       x,             x,         x,             x,              x,              x,           x,         S::Done,       S::None, S::Done}}},
    {S::Failed,      {{S::Queued, x,       x,             x,         x,             x,              x,              x,           x,         S::Failed,     S::None, S::Failed}}},
};
// clang-format on

std::string Name(std::optional<S> state) {
    // Comparing names instead of optionals makes a failure print readable states.
    return state ? JobStateName(*state) : "(refused)";
}

} // namespace

TEST(JobStateTest, EveryEventInEveryStateFollowsTheTable) {
    // Both checks on the table stop the test, because the loop pairs rows and states by position
    // alone.
    ASSERT_EQ(std::size(kTable), kAllJobStates.size());
    for (size_t s = 0; s < kAllJobStates.size(); ++s) {
        ASSERT_EQ(kTable[s].From, kAllJobStates[s]);
        for (size_t e = 0; e < kAllJobEvents.size(); ++e) {
            const E event = kAllJobEvents[e];
            // Example: Fail in Terminating keeps Terminating, and WorkerEnded then gives
            // Terminated, so a job being stopped does not end as Failed. WorkerEnded in Converting
            // gives Failed, since no result came before it.
            EXPECT_EQ(Name(Next(kTable[s].From, event)), Name(kTable[s].To[e]))
                << JobEventName(event) << " in " << JobStateName(kTable[s].From);
        }
    }
}

TEST(JobStateTest, AJobStartsOnlyFromAWaitingStateAndIsActiveUntilItsResult) {
    for (const S state : kAllJobStates) {
        // By the table this holds for None, Ready and Queued; a finished job must be queued or
        // reset before it can start again.
        EXPECT_EQ(MayStart(state), Next(state, E::Start).has_value()) << JobStateName(state);
        // A row may go while no worker acts on it.
        EXPECT_EQ(IsActive(state), !Next(state, E::Remove).has_value()) << JobStateName(state);
    }
}

TEST(JobStateTest, EveryValueHasItsOwnName) {
    std::map<std::string, int> names;
    for (const S state : kAllJobStates) {
        ++names[JobStateName(state)];
    }
    for (const E event : kAllJobEvents) {
        ++names[JobEventName(event)];
    }
    // Two values with one name would share a map entry and make the map smaller. States and events
    // go into the same map, so a state may not share its name with an event either.
    EXPECT_EQ(names.size(), kAllJobStates.size() + kAllJobEvents.size());
    EXPECT_EQ(names.count("?"), 0u);
}
