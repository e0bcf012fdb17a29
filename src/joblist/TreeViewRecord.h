#pragma once

#include "engine/MediaQueries.h"
#include "engine/SizeEstimate.h"
#include "engine/VideoInfo.h"

#include <QString>
#include <QtGlobal>

// Identifies one row of the job list for as long as it exists. Handles count up from 1 and are
// never reused, so a message meant for a row that was deleted meanwhile finds nothing. 0 is no row.
using TJobHandle = quint64;

// One job: the input file, its media information and its last error text. A row of the job list
// owns its record; the job's state is kept by the row, and its worker (if any) by the scheduler.
struct TTreeViewRecord {
    QString Filename; // full path of the input file
    // Where below an added folder the input lay ("a/b"), so that the output goes to the same place
    // below the output folder; empty for a file added by itself or when the folder structure is
    // not kept. Read through JobOutputFolder, which refuses one that would leave the output folder.
    QString RelativeFolder;
    TVideoInfo VideoInfo; // all fields zero or empty when the encoder reported nothing
    // The file's stamp when VideoInfo was read from it in this run; not valid when the information
    // came from elsewhere (a batch list) or could not be read. Batch lists do not carry it.
    TFileStamp InfoStamp;
    QString Error; // error text of the last failed conversion, or empty
    // The status as batch lists carry it, in the current language: a row made from this record
    // takes its state from it, and saving a list writes the row's status text here first. Not kept
    // up to date otherwise.
    QString Status;
    // Whether the job was converted, as batch lists carry it beside the status: a row made from a
    // record that has it set starts converted, and saving a list writes it from the row's state
    // first. Not kept up to date otherwise.
    bool Converted = false;
    QString OutputFile; // path written by the last successful conversion
    // The unfinished output the job's worker writes while it converts (see UnfinishedFilesOf);
    // empty when no worker writes one.
    QString UnfinishedOutput;
    // The expected output size with the output format in use; not carried by batch lists.
    TSizeEstimate Estimate;
};
