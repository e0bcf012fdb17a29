#include "MainForm.h"

#include "shell/ActivateWindow.h"
#include "shell/AppCommunicate.h"
#include "shell/CmdParser.h"
#include "shell/ConverterFrame.h"
#include "shell/RunNotice.h"
#include "shell/RunSleepLock.h"
#include "shell/WhenDone.h"
#include "shell/WindowPlacement.h"

#include "platform/SignalWatcher.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "widgets/DebugWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/Pictures.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QSessionManager>
#include <QTimer>
#include <exception>

TQuorellMainForm::TQuorellMainForm(TDialogs& dialogs, TStartupOptions startup, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("TQuorellMainForm"));
    setWindowTitle(QStringLiteral("Quorell"));
    setWindowIcon(Pictures::ApplicationIcon());
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(DesignWidth, DesignHeight);
    m_frame = new TConverterFrame(dialogs, std::move(startup), this);
    setCentralWidget(m_frame);
    m_debugWindow = std::make_unique<TDebugWindow>(this);
    ConnectWhenDone();
}

TQuorellMainForm::~TQuorellMainForm() = default;

void TQuorellMainForm::SetNotifier(TDesktopNotifier* notifier) {
    delete m_runNotice;
    m_runNotice = new TRunNotice(this, notifier, this);
    connect(&m_frame->Scheduler(), &TScheduler::RunEnded, m_runNotice, &TRunNotice::OnRunEnded);
}

void TQuorellMainForm::SetSleepInhibitor(TSleepInhibitor* inhibitor) {
    if (inhibitor != nullptr) {
        HoldSleepLockDuringRuns(m_frame->Scheduler(), *inhibitor);
    }
}

void TQuorellMainForm::ConnectWhenDone() {
    m_whenDone = new TWhenDone(this, this);
    const TScheduler& scheduler = m_frame->Scheduler();
    connect(&scheduler, &TScheduler::RunEnded, m_whenDone, &TWhenDone::OnRunEnded);
    connect(&scheduler, &TScheduler::RunStarted, m_whenDone, &TWhenDone::CallOff);
    connect(m_frame->Actions().WhenDoneChoices, &QActionGroup::triggered, m_whenDone,
            [this](const QAction* choice) {
                m_whenDone->SetChoice(static_cast<TWhenDoneChoice>(choice->data().toInt()));
            });
    // Once the end of the run has been handled, the window closes as Exit closes it.
    connect(m_whenDone, &TWhenDone::QuitRequested, this, &QWidget::close, Qt::QueuedConnection);
}

void TQuorellMainForm::SetStartCommands(const QList<TRemoteCommand>& commands) {
    m_startCommands = commands;
}

void TQuorellMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown) {
        return;
    }
    m_shown = true;
    FirstShow();
}

void TQuorellMainForm::setVisible(bool visible) {
    // Placed before the window system has the window: only then does the stored corner place the
    // frame (once the window exists, a move before it is framed places the client area there).
    if (visible && !m_placed) {
        m_placed = true;
        LoadPlacement();
    }
    QMainWindow::setVisible(visible);
}

void TQuorellMainForm::FirstShow() {
    if (!m_frame->OnMainFormShown()) {
        m_startFailed = true;
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (m_startMaximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // Without a window manager (or on the offscreen platform) no activation ever comes: the
    // first-activation step runs right after the first show in any case.
    QTimer::singleShot(0, this, &TQuorellMainForm::FormActivate);
}

void TQuorellMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown) {
        FormActivate();
    }
}

void TQuorellMainForm::FormActivate() {
    if (m_startFailed || m_sessionEnded) {
        return;
    }
    Log(QStringLiteral("TMainForm.FormActivate()"));
    if (m_activated) {
        return;
    }
    m_activated = true;
    Log(QStringLiteral("TMainForm.FormActivate() first time"));
    try {
        m_frame->OnFirstActivation();
    } catch (const std::exception& error) {
        m_dialogs.Error(this, QString::fromUtf8(error.what()));
    }
    // The own command line, now that the catalogue exists, then the commands of other starts
    // that waited meanwhile.
    for (const TRemoteCommand& command : std::as_const(m_startCommands)) {
        OnRemoteCommand(command, QCoreApplication::applicationPid());
    }
    m_startCommands.clear();
    if (m_communicator != nullptr) {
        m_communicator->SetHandler([this](const TRemoteCommand& command, qint64 senderPid) {
            return OnRemoteCommand(command, senderPid);
        });
    }
}

TRemoteReply TQuorellMainForm::OnRemoteCommand(const TRemoteCommand& command, qint64 senderPid) {
    Log(QStringLiteral("WMCOPYDATA()"));
    Log(QStringLiteral("Received message from PID: %1").arg(senderPid));
    try {
        switch (command.Id) {
        case DW_QUORELL_ACTIVATE:
            Log(QStringLiteral("DW_QUORELL_ACTIVATE"));
            ActivateMainWindow(this);
            return TRemoteReply::Handled;
        case DW_QUORELL_RUN_FROM_INSTALLER:
            Log(QStringLiteral("DW_QUORELL_RUN_FROM_INSTALLER"));
            m_frame->SetRunFromInstaller();
            return TRemoteReply::Handled;
        case DW_QUORELL_CLEAR:
            Log(QStringLiteral("DW_QUORELL_CLEAR"));
            return TRemoteReply::Handled;
        case DW_QUORELL_ADD_VIDEO:
            Log(QStringLiteral("DW_QUORELL_ADD_VIDEO"));
            return m_frame->HandleRemoteCommand(command);
        case DW_QUORELL_START_CONVERT:
            Log(QStringLiteral("DW_QUORELL_START_CONVERT"));
            return m_frame->HandleRemoteCommand(command);
        case DW_TIDEGRAB_ADD_XML:
            Log(QStringLiteral("DW_TIDEGRAB_ADD_XML"));
            return m_frame->HandleRemoteCommand(command);
        case DW_QUORELL_TERMINATE:
            Log(QStringLiteral("DW_QUORELL_TERMINATE"));
            return m_frame->HandleRemoteCommand(command);
        default:
            return TRemoteReply::UnknownId;
        }
    } catch (const std::exception& error) {
        // Shown after the sender has its answer, never while it waits.
        const QString text = QString::fromUtf8(error.what());
        QTimer::singleShot(0, this, [this, text]() { m_dialogs.Error(this, text); });
        return TRemoteReply::Refused;
    }
}

void TQuorellMainForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    DockDebugWindow();
}

void TQuorellMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    DockDebugWindow();
}

void TQuorellMainForm::DockDebugWindow() {
    if (m_debugWindow) {
        m_debugWindow->DockDebugWindow();
    }
}

void TQuorellMainForm::closeEvent(QCloseEvent* event) {
    CloseOpenDialogs();
    if (!m_sessionEnded && !m_startFailed && m_frame->AnyWorkerRunning()) {
        // No keeps the window and the run; Yes stops every job before the window goes.
        if (!m_frame->TerminateAll()) {
            event->ignore();
            return;
        }
    }
    m_frame->CancelWork();
    SaveAll();
    // The user closing the window can still be told; standard error hears of it in any case.
    if (const QString problem = SettingsSaveProblem(); !problem.isEmpty() && !m_sessionEnded) {
        m_dialogs.Error(this, problem);
    }
    event->accept();
}

void TQuorellMainForm::EndSession() {
    Log(QStringLiteral("The session ends."));
    CloseOpenDialogs();
    m_frame->CancelWork();
    m_sessionEnded = true;
    // The jobs the end of the session stops come back Ready at the next start.
    m_frame->CloseJournal();
    if (m_frame->AnyWorkerRunning()) {
        m_frame->TerminateAllQuiet();
    }
    SaveAll();
    // Closed once the loops of the dialogs closed above have returned.
    QTimer::singleShot(0, this, &QWidget::close);
}

void TQuorellMainForm::WatchSessionEnd(SignalWatcher& watcher) {
    connect(&watcher, &SignalWatcher::Signalled, this, &TQuorellMainForm::EndSession,
            Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& /*manager*/) { EndSession(); });
}

void TQuorellMainForm::SaveAll() {
    if (m_saved || m_startFailed) {
        return;
    }
    m_saved = true;
    SavePlacement();
    m_frame->SaveSettings();
    m_frame->CloseJournal();
}

void TQuorellMainForm::LoadPlacement() {
    const TFormPlacement placement = ReadFormPlacement();
    const QRect bounds =
        PlacedBounds(placement, QRect(pos(), size()), AvailableScreenAreas(), minimumSize());
    resize(bounds.size());
    // Without a stored corner the window manager places a new window.
    if (placement.Left || placement.Top || bounds.topLeft() != pos()) {
        move(bounds.topLeft());
    }
    m_startMaximised = placement.Maximised;
}

void TQuorellMainForm::SavePlacement() {
    TFormPlacement placement;
    placement.Maximised = isMaximized();
    if (!placement.Maximised) {
        placement = StoredPlacement(frameGeometry(), geometry());
    }
    WriteFormPlacement(placement);
}

void TQuorellMainForm::CloseOpenDialogs() {
    // Popups may stand on popups (a drop-down list in a menu).
    QWidget* closed = nullptr;
    for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && popup != closed;
         popup = QApplication::activePopupWidget()) {
        popup->close();
        closed = popup;
    }
    // Closed as Cancel closes them, but without the question some ask first (the wizard's
    // "close this wizard?"): done() ends a dialog's loop without calling its reject().
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* dialog = qobject_cast<QDialog*>(window);
            dialog != nullptr && dialog->isVisible()) {
            dialog->done(QDialog::Rejected);
        }
    }
}
