/*
 * Converts between job states and the words shown for them, by way of a language key.
 * JobStatusText looks the text up on each call, while TJobStatusTexts fills an array once through
 * that same function and then answers in both directions. The array keeps the language it was
 * built with, so a change of language needs a new object.
 */
#include "JobStatus.h"

QString JobStatusKey(TJobState status) {
    switch (status) {
    case TJobState::None:
        return {};
    case TJobState::Ready:
        return QStringLiteral("cSReady");
    case TJobState::Queued:
        return QStringLiteral("cSQueued");
    case TJobState::Converting:
        return QStringLiteral("cSConverting");
    case TJobState::Paused:
        return QStringLiteral("cSPaused");
    case TJobState::Terminating:
        return QStringLiteral("cSTerminating");
    case TJobState::Terminated:
        return QStringLiteral("cSTerminated");
    case TJobState::Done:
        return QStringLiteral("cSOK");
    case TJobState::Failed:
        return QStringLiteral("cSError");
    }
    return {};
}

QString JobStatusText(TJobState status, const TXMLLanguage& language) {
    const QString key = JobStatusKey(status);
    return key.isEmpty() ? QString() : language.Text(key);
}

TJobStatusTexts::TJobStatusTexts(const TXMLLanguage& language) {
    // The array position is the enum's numeric value (Ready is 1), so the enum has to stay
    // consecutive from zero.
    for (size_t i = 0; i < m_texts.size(); ++i) {
        m_texts[i] = JobStatusText(static_cast<TJobState>(i), language);
    }
}

QString TJobStatusTexts::Text(TJobState status) const {
    const auto i = static_cast<size_t>(status);
    // A value outside the enum gives an empty text instead of a read past the array.
    return i < m_texts.size() ? m_texts[i] : QString();
}

std::optional<TJobState> TJobStatusTexts::StateOf(const QString& text) const {
    if (text.isEmpty()) {
        return TJobState::None;
    }
    // None has no text, so an empty entry is never matched here.
    for (size_t i = 0; i < m_texts.size(); ++i) {
        // If two states share a text, the one earlier in the enum wins.
        if (m_texts[i] == text) {
            return static_cast<TJobState>(i);
        }
    }
    return std::nullopt;
}
