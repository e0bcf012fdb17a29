#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The state of a job. The row of the job list keeps it as this value; texts are made from it only
// to show it (in the current language) and to write batch lists.
enum class TJobState : uint8_t {
    None,        // no state: left over from a stopped queue, or reset while nothing runs
    Ready,       // added, never started
    Queued,      // waiting for a free worker
    Converting,  // a worker runs the job
    Paused,      // the worker is held by the user
    Terminating, // the worker was told to stop
    Terminated,  // the worker ended after being told to stop
    Done,        // converted successfully
    Failed,      // the conversion failed; the record's Error holds the reason
};

// What happens to a job: the scheduler's commands and what its worker reports.
enum class TJobEvent : uint8_t {
    Queue,        // a run is to convert the job
    Unqueue,      // a stop of all jobs leaves a waiting job
    Start,        // a worker was made for the job and started
    Pause,        // the user holds the worker
    Resume,       // the user lets a held worker go on
    Terminate,    // the user stops the worker
    StepDone,     // one step of several ended well
    LastStepDone, // the job's last step ended well: its file is written
    Fail,         // a step failed
    WorkerEnded,  // nothing more comes from the worker
    Reset,        // the user clears a job that has no worker
    Remove,       // the job's row is deleted
};

inline constexpr std::array kAllJobStates{
    TJobState::None,       TJobState::Ready,  TJobState::Queued,
    TJobState::Converting, TJobState::Paused, TJobState::Terminating,
    TJobState::Terminated, TJobState::Done,   TJobState::Failed,
};
inline constexpr std::array kAllJobEvents{
    TJobEvent::Queue,  TJobEvent::Unqueue,     TJobEvent::Start,    TJobEvent::Pause,
    TJobEvent::Resume, TJobEvent::Terminate,   TJobEvent::StepDone, TJobEvent::LastStepDone,
    TJobEvent::Fail,   TJobEvent::WorkerEnded, TJobEvent::Reset,    TJobEvent::Remove,
};

// The state a job is in after the event; nothing when the event cannot happen in that state,
// which is a fault of the caller (the job list refuses it and reports it).
std::optional<TJobState> Next(TJobState state, TJobEvent event);

// The job waits for a worker or may be given one: no state of a finished or stopped job.
bool MayStart(TJobState state);
// A worker acts on the job (from its start until its result).
bool IsActive(TJobState state);

// Names for logs and test messages ("Converting", "LastStepDone").
const char* JobStateName(TJobState state);
const char* JobEventName(TJobEvent event);
