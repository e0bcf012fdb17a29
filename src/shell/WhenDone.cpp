/*
 * Acts on the chosen follow-up once a run has ended: it emits QuitRequested() or opens a countdown
 * before suspending. The countdown dialog's accepted signal leads to the suspend function and its
 * rejected signal only to a log line.
 */
#include "WhenDone.h"

#include "support/DebugLog.h"
#include "support/XmlLanguage.h"

#include <QApplication>

TWhenDone::TWhenDone(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

void TWhenDone::OnRunEnded(const TRunCounts& counts) {
    if (counts.Converted + counts.Failed == 0) {
        return;
    }
    switch (m_choice) {
    case TWhenDoneChoice::Nothing:
        break;
    case TWhenDoneChoice::Quit:
        Log(QStringLiteral("When done: quit."));
        emit QuitRequested();
        break;
    case TWhenDoneChoice::Suspend:
        AnnounceSuspend();
        break;
    }
}

void TWhenDone::CallOff() {
    if (m_open) {
        Log(QStringLiteral("When done: the suspend is called off by a new run."));
        // Takes the same path as the user's Cancel, so the suspend function is not called.
        m_open->reject();
    }
}

void TWhenDone::AnnounceSuspend() {
    // One announcement at a time; an open countdown goes on unchanged.
    if (m_open) {
        return;
    }
    Log(QStringLiteral("When done: suspend announced."));
    auto* dialog = new TCountdownDialog(LangText("cSSuspendCountdown"), LangText("cSbtnCancel"),
                                        m_countdown, m_window);
    dialog->setWindowTitle(QApplication::applicationDisplayName());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] {
        Log(QStringLiteral("When done: suspend."));
        if (m_suspend) {
            m_suspend();
        }
    });
    connect(dialog, &QDialog::rejected, this,
            [] { Log(QStringLiteral("When done: the suspend is cancelled.")); });
    m_open = dialog;
    // open() returns at once, so the outcome arrives through the signals connected above.
    dialog->open();
}
