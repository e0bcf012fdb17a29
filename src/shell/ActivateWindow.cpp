#include "ActivateWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
// How long the window manager is given to hand the focus over before the window asks for
// attention instead.
constexpr int kFocusGraceMs = 300;
} // namespace

void ActivateMainWindow(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Activation is answered later by the window manager, which may refuse it (focus stealing
    // prevention).
    QTimer::singleShot(kFocusGraceMs, window, [target = QPointer<QWidget>(window)]() {
        if (target && !target->isActiveWindow()) {
            QApplication::alert(target);
        }
    });
}
