#include "JobStatus.h"

QString JobStatusKey(TJobStatus status) {
    switch (status) {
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
    return language.Text(JobStatusKey(status));
}

bool IsJobStatus(const QString& cellText, TJobStatus status, const TXMLLanguage& language) {
    const QString text = JobStatusText(status, language);
    return !text.isEmpty() && cellText == text;
}
