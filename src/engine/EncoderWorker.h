#pragma once

#include "engine/JobPlan.h"
#include "engine/JobWorker.h"

#include <memory>

// The worker that runs a job's plan with the real encoder.
std::unique_ptr<TJobWorker> MakeEncoderWorker(const TJobRequest& request);
