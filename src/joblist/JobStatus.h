#pragma once

#include "joblist/JobState.h"
#include "support/XmlLanguage.h"

#include <QString>
#include <array>
#include <optional>

// The language key of a state ("cSReady", ...); empty for None.
QString JobStatusKey(TJobState status);

// The language's text of a state; empty for None and for a state the language has no text for.
QString JobStatusText(TJobState status, const TXMLLanguage& language = XMLLanguage());

// The texts of every state in one language, fetched once for reading many status texts.
class TJobStatusTexts {
public:
    explicit TJobStatusTexts(const TXMLLanguage& language);
    QString Text(TJobState status) const;
    // The state whose text is exactly (case included) the given text; None for an empty text.
    // Nothing when the text is the text of no state: a state the language has no text for is
    // matched by nothing.
    std::optional<TJobState> StateOf(const QString& text) const;

private:
    std::array<QString, kAllJobStates.size()> m_texts;
};
