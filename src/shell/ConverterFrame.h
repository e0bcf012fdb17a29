#pragma once

#include "joblist/Scheduler.h"
#include "startup/CoreStartup.h"

#include <QWidget>
#include <memory>

class TDialogs;
class TJobListModel;
struct TRemoteCommand;
enum class TRemoteReply : quint32;

// The converter window inside the main window: the job list, its commands and the output format
// panel. The main window runs its start-up steps and hands it the remote commands that are its
// own.
class TConverterFrame : public QWidget {
    Q_OBJECT
public:
    TConverterFrame(TDialogs& dialogs, TStartupOptions startup, QWidget* parent = nullptr);
    // Stops every job quietly and waits for the workers.
    ~TConverterFrame() override;
    TConverterFrame(const TConverterFrame&) = delete;
    TConverterFrame& operator=(const TConverterFrame&) = delete;

    // The start-up step, run when the main window is first shown: loads the catalogue, the
    // settings and the option values. False when the program cannot run (the error was shown).
    bool OnMainFormShown();
    // The first-activation step, run once after the start-up step.
    void OnFirstActivation();
    // Set by the remote command that marks a start made by the installer; has its effect only
    // when set before the first activation.
    void SetRunFromInstaller() { m_runFromInstaller = true; }
    bool RunFromInstaller() const { return m_runFromInstaller; }

    // The remote commands that act on the job list: add a file, start, add a batch list, stop.
    TRemoteReply HandleRemoteCommand(const TRemoteCommand& command);

    // Saves the window's settings and the option values.
    void SaveSettings();

    bool AnyWorkerRunning() const;
    // Asks whether to stop the running conversions and stops them on Yes; true when stopped (or
    // when nothing ran).
    bool TerminateAll();
    void TerminateAllQuiet();
    // Ends the work that runs in a nested loop of its own (reading media information), so the
    // window can go.
    void CancelWork() {}

    TJobListModel& Jobs() { return *m_jobs; }
    TScheduler& Scheduler() { return *m_scheduler; }
    // What every job of a run gets; the output format panel answers.
    void SetSetupSource(TScheduler::TSetupSource source) { m_setupSource = std::move(source); }

    // The catalogue and encoder once the start-up step has run, else null.
    const TCoreContext* Core() const { return m_core.get(); }

private:
    void ShowStartupProblems(const QStringList& problems);
    void SetCaption();

    TDialogs& m_dialogs;
    TStartupOptions m_startup;
    std::unique_ptr<TCoreContext> m_core;
    std::unique_ptr<TJobListModel> m_jobs;
    TScheduler::TSetupSource m_setupSource;
    std::unique_ptr<TScheduler> m_scheduler;
    bool m_runFromInstaller = false;
};
