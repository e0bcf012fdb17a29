#include "DebugWindow.h"

#include "DebugForm.h"
#include "support/DebugLog.h"

#include <QWidget>

TDebugWindow::TDebugWindow(QWidget* mainWindow) : m_main(mainWindow) {
    // The log calls the sink under its own lock, so posts keep the order of the calls. When this
    // object goes, Qt drops the events still queued for it.
    SetLogSink([this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { AddLine(line); }, Qt::QueuedConnection);
    });
}

TDebugWindow::~TDebugWindow() {
    // Waits for a call in progress on another thread; no call reaches this object afterwards.
    SetLogSink(nullptr);
}

void TDebugWindow::AddLine(const QString& line) {
    if (m_main == nullptr) {
        return;
    }
    if (m_form == nullptr) {
        m_form = new TDebugForm(m_main);
        m_form->show();
        DockDebugWindow();
    }
    m_form->AppendLine(line);
}

void TDebugWindow::DockDebugWindow() {
    if (m_form != nullptr && m_main != nullptr) {
        m_form->DockBelow(m_main);
    }
}
