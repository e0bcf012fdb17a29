/*
 * Listens to the application's focus changes and, when the guarded window's focus vanishes or
 * lands on a disabled control, hands it to the fallback control on the next pass of the event
 * loop.
 */
#include "FocusGuard.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

TFocusGuard::TFocusGuard(QWidget* area, QWidget* fallback)
    : QObject(area), m_area(area), m_fallback(fallback) {
    connect(qApp, &QApplication::focusChanged, this, &TFocusGuard::FocusChanged);
}

void TFocusGuard::FocusChanged(QWidget* old, QWidget* now) {
    const bool lost = now == nullptr && old != nullptr;
    const bool disabled = now != nullptr && !now->isEnabled();
    if ((lost || disabled) && m_area != nullptr &&
        (old == nullptr || old->window() == m_area->window())) {
        // Once the command has finished changing the controls.
        QTimer::singleShot(0, this, &TFocusGuard::Restore);
    }
}

void TFocusGuard::Restore() {
    if (m_area == nullptr || m_fallback == nullptr || !m_area->window()->isActiveWindow()) {
        return;
    }
    // The focus is read afresh, since it may have reached an enabled control between the signal
    // and this call.
    const QWidget* focus = QApplication::focusWidget();
    if ((focus == nullptr || !focus->isEnabled()) && m_fallback->isEnabled() &&
        m_fallback->isVisible()) {
        m_fallback->setFocus(Qt::OtherFocusReason);
    }
}
