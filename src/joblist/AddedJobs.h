#pragma once

#include "engine/MediaQueries.h"
#include "joblist/TreeViewRecord.h"

#include <memory>

class TJobListModel;

// The row of a file added with its media information asked for: Ready, with the information and
// the file's stamp when it was read (so its conversion does not ask again), without when not.
std::unique_ptr<TTreeViewRecord> AddedJobRecord(const TJobListModel& jobs,
                                                const TMediaQueries::TResult& result);
