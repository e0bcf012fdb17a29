#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the keyboard in a window. When a command disables the control that has the focus, the
// toolkit moves the focus on to the next control, but drops it when the control's whole panel
// was disabled; the guard then gives it to the fallback control (the window's main list), so the
// keyboard never ends up nowhere or on a disabled control.
class TFocusGuard : public QObject {
    Q_OBJECT
public:
    // Watches the window that holds `area`; owned by `area`.
    TFocusGuard(QWidget* area, QWidget* fallback);

private:
    void FocusChanged(QWidget* old, QWidget* now);
    void Restore();

    QPointer<QWidget> m_area;
    QPointer<QWidget> m_fallback;
};
