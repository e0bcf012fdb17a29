#pragma once

#include <QWidget>

class QPlainTextEdit;

// The debug window: a read-only text box, filling the window, that receives the debug log's lines.
// Its size is fixed for the user; docking sets its width and place below the main window.
class TDebugForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 587;
    static constexpr int ClientHeight = 194;

    explicit TDebugForm(QWidget* owner);

    // Appends one line at the end.
    void AppendLine(const QString& line);

    // Places the window directly below the main window's frame, as wide as that frame; the height
    // stays.
    void DockBelow(const QWidget* mainWindow);

    QPlainTextEdit* Memo() const { return m_memDebug; }

private:
    QPlainTextEdit* m_memDebug = nullptr;
};
