/*
 * Sends one desktop notice when a run that converted or failed at least one job ends while its
 * window is not active, and brings that window forward when the notice is activated. Window and
 * notifier are held as QPointers, so either may be destroyed first.
 */
#include "RunNotice.h"

#include "platform/DesktopNotifier.h"
#include "shell/ActivateWindow.h"
#include "support/StringUtils.h"
#include "support/XmlLanguage.h"

#include <QWidget>

TRunNotice::TRunNotice(QWidget* window, TDesktopNotifier* notifier, QObject* parent)
    : QObject(parent), m_window(window), m_notifier(notifier) {
    if (m_notifier) {
        connect(m_notifier, &TDesktopNotifier::Activated, this, [this] {
            if (m_window) {
                ActivateMainWindow(m_window);
            }
        });
    }
}

void TRunNotice::OnRunEnded(const TRunCounts& counts) {
    if (!m_notifier || !m_window || counts.Converted + counts.Failed == 0) {
        return;
    }
    // A query set through SetActiveQuery() replaces the window's own answer.
    const bool active = m_isActive ? m_isActive() : m_window->isActiveWindow();
    if (!active) {
        m_notifier->Notify(Title(), Body(counts));
    }
}

QString TRunNotice::Title() {
    return LangText("cSNoticeRunEnded");
}

QString TRunNotice::Body(const TRunCounts& counts) {
    return FormatText(LangText("cSNoticeRunCounts"),
                      {QString::number(counts.Converted), QString::number(counts.Failed)});
}
