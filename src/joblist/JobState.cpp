/*
 * Holds the transition rules of a job as pure functions without stored state. Next takes the
 * current state and an event and gives the following state or nothing; storing the result is left
 * to the caller. Its guards are built from MayStart, IsActive and IsIdle, so a change to one of
 * these shifts several transitions at once. A plain run goes Queued, Converting, Done, and the
 * closing WorkerEnded leaves Done as it is.
 */
#include "JobState.h"

namespace {

using S = TJobState;
using E = TJobEvent;

// None, Ready, Queued, Terminated, Done and Failed are idle; a state added to the enum counts as
// idle until IsActive names it.
bool IsIdle(S state) {
    return !IsActive(state);
}

} // namespace

// Ended jobs are refused here: a Failed job first needs Queue, which gives Queued, before Start
// can give Converting.
bool MayStart(TJobState state) {
    return state == S::None || state == S::Ready || state == S::Queued;
}

bool IsActive(TJobState state) {
    return state == S::Converting || state == S::Paused || state == S::Terminating;
}

std::optional<TJobState> Next(TJobState state, TJobEvent event) {
    switch (event) {
    case E::Queue:
        return IsIdle(state) ? std::optional(S::Queued) : std::nullopt;
    case E::Unqueue:
        return state == S::Queued ? std::optional(S::None) : std::nullopt;
    case E::Start:
        return MayStart(state) ? std::optional(S::Converting) : std::nullopt;
    case E::Pause:
        return state == S::Converting ? std::optional(S::Paused) : std::nullopt;
    case E::Resume:
        return state == S::Paused ? std::optional(S::Converting) : std::nullopt;
    case E::Terminate:
        return state == S::Converting || state == S::Paused ? std::optional(S::Terminating)
                                                            : std::nullopt;
    case E::StepDone:
        // The state is returned unchanged, so a finished step neither ends a pause nor cancels a
        // pending stop.
        return IsActive(state) ? std::optional(state) : std::nullopt;
    // A file that was written when the user told the job to stop is kept: the job is done.
    case E::LastStepDone:
        return IsActive(state) ? std::optional(S::Done) : std::nullopt;
    // A failure that crossed the user's stop is no error: the job ends terminated (its log keeps
    // the reason).
    case E::Fail:
        // Has to come before the IsActive test, which also holds for Terminating and would give
        // Failed.
        if (state == S::Terminating) {
            return S::Terminating;
        }
        return IsActive(state) ? std::optional(S::Failed) : std::nullopt;
    case E::WorkerEnded:
        switch (state) {
        case S::Terminating:
            return S::Terminated;
        // LastStepDone or Fail has already set the result, so the worker's end must not overwrite
        // it.
        case S::Done:
        case S::Failed:
            return state;
        // A worker that ends with neither a result nor a stop has failed the job.
        case S::Converting:
        case S::Paused:
            return S::Failed;
        default:
            return std::nullopt;
        }
    case E::Reset:
        return IsIdle(state) ? std::optional(S::None) : std::nullopt;
    // Returning the same state only permits the removal; deleting the row is up to the caller.
    case E::Remove:
        return IsIdle(state) ? std::optional(state) : std::nullopt;
    }
    // Reached only by a value outside the enum, since each event returns within its own case.
    return std::nullopt;
}

const char* JobStateName(TJobState state) {
    switch (state) {
    case S::None:
        return "None";
    case S::Ready:
        return "Ready";
    case S::Queued:
        return "Queued";
    case S::Converting:
        return "Converting";
    case S::Paused:
        return "Paused";
    case S::Terminating:
        return "Terminating";
    case S::Terminated:
        return "Terminated";
    case S::Done:
        return "Done";
    case S::Failed:
        return "Failed";
    }
    return "?";
}

const char* JobEventName(TJobEvent event) {
    switch (event) {
    case E::Queue:
        return "Queue";
    case E::Unqueue:
        return "Unqueue";
    case E::Start:
        return "Start";
    case E::Pause:
        return "Pause";
    case E::Resume:
        return "Resume";
    case E::Terminate:
        return "Terminate";
    case E::StepDone:
        return "StepDone";
    case E::LastStepDone:
        return "LastStepDone";
    case E::Fail:
        return "Fail";
    case E::WorkerEnded:
        return "WorkerEnded";
    case E::Reset:
        return "Reset";
    case E::Remove:
        return "Remove";
    }
    return "?";
}
