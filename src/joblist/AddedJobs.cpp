/*
 * Turns one media query result into a Ready row, copying the information and the file's stamp only
 * when the read succeeded.
 */
#include "AddedJobs.h"

#include "joblist/JobListModel.h"

std::unique_ptr<TTreeViewRecord> AddedJobRecord(const TJobListModel& jobs,
                                                const TMediaQueries::TResult& result) {
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = result.File;
    if (result.Ok) {
        record->VideoInfo = result.Read.Info;
        record->InfoStamp = result.Read.Stamp;
    }
    record->Status = jobs.StatusText(TJobState::Ready);
    return record;
}
