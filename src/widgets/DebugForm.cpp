/*
 * Shows log lines in a read-only text box that fills a fixed-size window, and can align that
 * window under another one.
 */
#include "DebugForm.h"

#include "Pictures.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TDebugForm::TDebugForm(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("TDebugForm"));
    setWindowTitle(QStringLiteral("Debug Window"));
    setWindowIcon(Pictures::ApplicationIcon());
    setFixedSize(ClientWidth, ClientHeight);

    m_memDebug = new QPlainTextEdit(this);
    m_memDebug->setObjectName(QStringLiteral("memDebug"));
    m_memDebug->setReadOnly(true);
    m_memDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab skips the box, yet a click still focuses it for selecting and copying.
    m_memDebug->setFocusPolicy(Qt::ClickFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memDebug);
}

void TDebugForm::AppendLine(const QString& line) {
    m_memDebug->appendPlainText(line);
}

void TDebugForm::DockBelow(const QWidget* mainWindow) {
    if (mainWindow == nullptr) {
        return;
    }
    const QRect main = mainWindow->frameGeometry();
    // The frame of this window adds to its client width; keep the whole frame as wide as the
    // main window's.
    const int frameExtra = frameGeometry().width() - width();
    // With a main frame 800 wide and 16 of frame around this window, the client width becomes 784.
    // The frame's size is known once the window has been shown, which is why TDebugWindow shows it
    // before docking.
    setFixedSize(qMax(1, main.width() - frameExtra), height());
    move(main.left(), main.top() + main.height());
}
