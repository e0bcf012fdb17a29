#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
#include "widgets/DebugForm.h"

// Shows the debug log in a window below the main window while it lives. It installs the log's
// sink: each line is posted to the user-interface thread (the caller never waits, whatever thread
// it runs on) and lines appear in the order they were posted. The window is made by the first
// line, owned by the main window. Outside debug mode the log writes no line, so no window is made.
// The destructor removes the sink. The log has one sink, so make one of these per process.
class TDebugWindow : public QObject {
    Q_OBJECT
public:
    explicit TDebugWindow(QWidget* mainWindow);
    ~TDebugWindow() override;
    TDebugWindow(const TDebugWindow&) = delete;
    TDebugWindow& operator=(const TDebugWindow&) = delete;

    // Docks the window below the main window, when the window exists. The main window calls this
    // when it moves or changes size.
    void DockDebugWindow();

    // The window, or nullptr before the first line (and after the main window is gone).
    TDebugForm* Form() const { return m_form; }

private:
    void AddLine(const QString& line);

    QPointer<QWidget> m_main;
    QPointer<TDebugForm> m_form;
};
