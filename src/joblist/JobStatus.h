#pragma once

#include "support/XmlLanguage.h"

#include <QString>

// The states a job shows in its Status cell. The cell holds the current language's text of the
// state's key (or nothing), and every test of a job's state compares that text exactly.
enum class TJobStatus {
    Ready,       // added, never started
    Queued,      // waiting for a free worker
    Converting,  // a worker runs or was resumed
    Paused,      // the worker is suspended
    Terminating, // the worker was told to stop
    Terminated,  // the worker ended after being told to stop
    OK,          // converted successfully
    Error,       // the conversion failed; the record's Error holds the text
};

// The language key of a state ("cSReady", ...).
QString JobStatusKey(TJobStatus status);

// The language's text of a state.
QString JobStatusText(TJobStatus status, const TXMLLanguage& language = XMLLanguage());

// True when the cell text is exactly (case included) the language's text of the state. A state
// whose text is missing from the language matches nothing, not even an empty cell.
bool IsJobStatus(const QString& cellText, TJobStatus status,
                 const TXMLLanguage& language = XMLLanguage());
