#pragma once

#include "engine/JobPlan.h"
#include "engine/JobWorker.h"

#include <memory>

// The worker that runs a job's plan with the real encoder.
std::unique_ptr<TJobWorker> MakeEncoderWorker(const TJobRequest& request);
// The same with the job's choices beyond the profile's options (two passes).
std::unique_ptr<TJobWorker> MakeEncoderWorker(const TJobRequest& request,
                                              const TJobChoices& choices);
