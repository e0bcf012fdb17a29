#include "JobStatus.h"

#include <array>

namespace {

constexpr std::array kTextStates{
    TJobStatus::Ready,       TJobStatus::Queued,     TJobStatus::Converting, TJobStatus::Paused,
    TJobStatus::Terminating, TJobStatus::Terminated, TJobStatus::OK,         TJobStatus::Error,
};

} // namespace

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

std::optional<TJobStatus> JobStatusFromText(const QString& text, const TXMLLanguage& language) {
    if (text.isEmpty()) {
        return TJobStatus::None;
    }
    for (const TJobStatus status : kTextStates) {
        if (JobStatusText(status, language) == text) {
            return status;
        }
    }
    return std::nullopt;
}
