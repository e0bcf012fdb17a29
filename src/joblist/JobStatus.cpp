#include "JobStatus.h"

QString JobStatusKey(TJobStatus status) {
    switch (status) {
    case TJobStatus::None:
        return {};
    case TJobStatus::Ready:
        return QStringLiteral("cSReady");
    case TJobStatus::Queued:
        return QStringLiteral("cSQueued");
    case TJobStatus::Converting:
        return QStringLiteral("cSConverting");
    case TJobStatus::Paused:
        return QStringLiteral("cSPaused");
    case TJobStatus::Terminating:
        return QStringLiteral("cSTerminating");
    case TJobStatus::Terminated:
        return QStringLiteral("cSTerminated");
    case TJobStatus::OK:
        return QStringLiteral("cSOK");
    case TJobStatus::Error:
        return QStringLiteral("cSError");
    }
    return {};
}

QString JobStatusText(TJobStatus status, const TXMLLanguage& language) {
    const QString key = JobStatusKey(status);
    return key.isEmpty() ? QString() : language.Text(key);
}

TJobStatusTexts::TJobStatusTexts(const TXMLLanguage& language) {
    for (size_t i = 0; i < m_texts.size(); ++i) {
        m_texts[i] = JobStatusText(static_cast<TJobStatus>(i), language);
    }
}

QString TJobStatusTexts::Text(TJobStatus status) const {
    const auto i = static_cast<size_t>(status);
    return i < m_texts.size() ? m_texts[i] : QString();
}

std::optional<TJobStatus> TJobStatusTexts::StateOf(const QString& text) const {
    if (text.isEmpty()) {
        return TJobStatus::None;
    }
    // None has no text, so an empty entry is never matched here.
    for (size_t i = 0; i < m_texts.size(); ++i) {
        if (m_texts[i] == text) {
            return static_cast<TJobStatus>(i);
        }
    }
    return std::nullopt;
}
