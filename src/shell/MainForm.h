#pragma once

#include "startup/CoreStartup.h"

#include <QList>
#include <QMainWindow>
#include <memory>

class SignalWatcher;
class TAppCommunicate;
class TConverterFrame;
class TDebugWindow;
class TDesktopNotifier;
class TDialogs;
class TRunNotice;
class TSleepInhibitor;
class TWhenDone;
struct TRemoteCommand;
enum class TRemoteReply : quint32;

// The main window: a shell around the converter frame. It keeps its placement between runs, runs
// the frame's start-up steps at first show and first activation, routes the remote commands, and
// stops running conversions before the program ends, whichever way it ends.
class TQuorellMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 594;
    static constexpr int DesignHeight = 464;
    static constexpr int MinimumWidth = 512;
    static constexpr int MinimumHeight = 412;

    TQuorellMainForm(TDialogs& dialogs, TStartupOptions startup, QWidget* parent = nullptr);
    ~TQuorellMainForm() override;
    TQuorellMainForm(const TQuorellMainForm&) = delete;
    TQuorellMainForm& operator=(const TQuorellMainForm&) = delete;

    TConverterFrame& Frame() { return *m_frame; }

    // The program's own command line, handled at the end of the first activation, when the
    // catalogue exists.
    void SetStartCommands(const QList<TRemoteCommand>& commands);
    // Where the commands of later starts arrive; they are taken from the end of the first
    // activation on (until then they wait in the communicator).
    void SetCommunicator(TAppCommunicate* communicator) { m_communicator = communicator; }

    // Where the end of a run is told when the window is not the active one; not owned, may be
    // null (no notices).
    void SetNotifier(TDesktopNotifier* notifier);
    TRunNotice* RunNotice() const { return m_runNotice; }
    // What keeps the machine awake while a run goes on; not owned (it is to outlive the window,
    // so that a run stopped as the window goes still gives its lock back), may be null.
    void SetSleepInhibitor(TSleepInhibitor* inhibitor);
    // What carries out the choice of the job list menu's When done at the end of a run.
    TWhenDone& WhenDone() const { return *m_whenDone; }

    // Handles one remote command, from another start or from the own command line.
    TRemoteReply OnRemoteCommand(const TRemoteCommand& command, qint64 senderPid);

    // The session ends (the session manager's request, SIGTERM, SIGHUP): open dialogs close,
    // every job stops without a question, the settings are saved and the window closes.
    void EndSession();
    // Ends the session on the watcher's stop request and on the session manager's request.
    void WatchSessionEnd(SignalWatcher& watcher);

    // True when the start-up step failed and the program is to end with an error.
    bool StartFailed() const { return m_startFailed; }
    bool Activated() const { return m_activated; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FirstShow();
    void ConnectWhenDone();
    void FormActivate();
    void LoadPlacement();
    void SavePlacement();
    void SaveAll();
    void DockDebugWindow();
    static void CloseOpenDialogs();

    TDialogs& m_dialogs;
    TConverterFrame* m_frame = nullptr;
    TAppCommunicate* m_communicator = nullptr;
    TRunNotice* m_runNotice = nullptr;
    TWhenDone* m_whenDone = nullptr;
    std::unique_ptr<TDebugWindow> m_debugWindow;
    QList<TRemoteCommand> m_startCommands;
    bool m_placed = false;
    bool m_shown = false;
    bool m_activated = false;
    bool m_startMaximised = false;
    bool m_startFailed = false;
    // Set once the jobs were stopped and the settings saved for the end of the session.
    bool m_sessionEnded = false;
    bool m_saved = false;
};
