#pragma once

#include "support/XmlLanguage.h"

#include <QString>
#include <array>
#include <optional>

// The state of a job. The job list keeps it as this value; texts are made from it only to show it
// (in the current language) and to write batch lists.
enum class TJobStatus {
    None,        // no state: left over from a stopped queue, or reset while nothing runs
    Ready,       // added, never started
    Queued,      // waiting for a free worker
    Converting,  // a worker runs or was resumed
    Paused,      // the worker is suspended
    Terminating, // the worker was told to stop
    Terminated,  // the worker ended after being told to stop
    OK,          // converted successfully
    Error,       // the conversion failed; the record's Error holds the text
};

// The language key of a state ("cSReady", ...); empty for None.
QString JobStatusKey(TJobStatus status);

// The language's text of a state; empty for None and for a state the language has no text for.
QString JobStatusText(TJobStatus status, const TXMLLanguage& language = XMLLanguage());

// The texts of every state in one language, fetched once for reading many status texts.
class TJobStatusTexts {
public:
    explicit TJobStatusTexts(const TXMLLanguage& language);
    QString Text(TJobStatus status) const;
    // The state whose text is exactly (case included) the given text; None for an empty text.
    // Nothing when the text is the text of no state: a state the language has no text for is
    // matched by nothing.
    std::optional<TJobStatus> StateOf(const QString& text) const;

private:
    std::array<QString, static_cast<size_t>(TJobStatus::Error) + 1> m_texts;
};
