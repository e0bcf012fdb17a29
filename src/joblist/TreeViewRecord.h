#pragma once

#include "engine/VideoInfo.h"

#include <QString>
#include <QtGlobal>

class TConverterThread;

// Identifies one row of the job list for as long as it exists. Handles count up from 1 and are
// never reused, so a message meant for a row that was deleted meanwhile finds nothing. 0 is no row.
using TJobHandle = quint64;

// One job: the input file, its media information, the job's flags, its last error text and the
// worker converting it. A row of the job list owns its record.
struct TTreeViewRecord {
    QString Filename;       // full path of the input file
    TVideoInfo VideoInfo;   // all fields zero or empty when the encoder reported nothing
    bool Converted = false; // the last conversion succeeded; cleared only by a reset
    bool Aborted = false;   // the user terminated the worker; not started again until cleared
    bool Paused = false;    // the worker is suspended by the user
    QString Error;          // error text of the last failed conversion, or empty
    // The status as batch lists carry it: the Status cell's text when a list is saved, and the
    // first Status cell text of a row made from this record. Not kept up to date otherwise.
    QString Status;
    TConverterThread* Thread = nullptr; // the worker of this job; not owned, null when none
    QString OutputFile;                 // path written by the last successful conversion
};
