#pragma once

#include "joblist/Scheduler.h"
#include "shell/ConverterActions.h"
#include "shell/ConverterToolbars.h"
#include "startup/CoreStartup.h"

#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QDialog;
class QMenu;
class TAddedJobsInfo;
class TDialogs;
class THintBalloon;
class TJobJournal;
class TJobListModel;
class TJobListView;
class TOutputFormatPanel;
class TSizeEstimator;
struct TRemoteCommand;
enum class TRemoteReply : quint32;

// The converter window inside the main window: the job list, its commands and the output format
// panel. The main window runs its start-up steps and hands it the remote commands that are its
// own.
class TConverterFrame : public QWidget {
    Q_OBJECT
public:
    // Opens a file, a folder or a web address with the desktop; false when nothing opened it.
    using TOpener = std::function<bool(const QUrl& url)>;
    // Shows a dialog modally and returns its result.
    using TDialogRunner = std::function<int(QDialog& dialog)>;

    TConverterFrame(TDialogs& dialogs, TStartupOptions startup, QWidget* parent = nullptr);
    // Stops every job quietly and waits for the workers.
    ~TConverterFrame() override;
    TConverterFrame(const TConverterFrame&) = delete;
    TConverterFrame& operator=(const TConverterFrame&) = delete;

    // The start-up step, run when the main window is first shown: loads the catalogue, the
    // settings and the option values. False when the program cannot run (the error was shown) or
    // the start-up was stopped at a stop request.
    bool OnMainFormShown();
    // The first-activation step, run once after the start-up step.
    void OnFirstActivation();
    // Set by the remote command that marks a start made by the installer; has its effect only
    // when set before the first activation.
    void SetRunFromInstaller() { m_runFromInstaller = true; }
    bool RunFromInstaller() const { return m_runFromInstaller; }

    // The remote commands that act on the job list: add a file, start, add a batch list, stop.
    // Never throws and never opens a box while the sender waits: errors show afterwards.
    TRemoteReply HandleRemoteCommand(const TRemoteCommand& command);

    // Saves the window's settings and the option values.
    void SaveSettings();
    // Writes the job list's journal a last time and stops keeping it, before the program ends
    // (before jobs are stopped for the end of a session, so that they come back Ready).
    void CloseJournal();
    // The journal of the job list: kept from the start-up step on when the user's settings are
    // read; null otherwise.
    TJobJournal* Journal() const { return m_journal.get(); }

    bool AnyWorkerRunning() const;
    // Asks whether to stop the running conversions and stops what still runs on Yes; true when
    // stopped (or when nothing ran). When the run ends while the question is open, the question
    // closes, the run's result shows, and the answer is false.
    bool TerminateAll();
    void TerminateAllQuiet();
    // Ends the work that runs in a nested loop of its own (reading media information), so the
    // window can go.
    void CancelWork();

    TJobListModel& Jobs() { return *m_jobs; }
    // Adds rows handed over from outside in slices and reads their media information.
    TAddedJobsInfo& AddedJobs() { return *m_addedJobs; }
    TScheduler& Scheduler() { return *m_scheduler; }
    // Keeps the jobs' expected output sizes.
    TSizeEstimator& Estimates() { return *m_estimator; }
    TJobListView& View() { return *m_view; }
    const TConverterActions& Actions() const { return m_actions; }
    QMenu* JobListMenu() const { return m_jobMenu; }
    QMenu* FormatListMenu() const { return m_formatMenu; }
    const TConverterLayout& Parts() const { return m_parts; }
    TOutputFormatPanel& Panel() const { return *m_panel; }

    // What every job of a run gets, and what the jobs' sizes are estimated with; by default what
    // the output format panel shows.
    void SetSetupSource(TScheduler::TSetupSource source);
    void SetOpener(TOpener opener) { m_opener = std::move(opener); }
    void SetDialogRunner(TDialogRunner runner) { m_runDialog = std::move(runner); }

    // Evaluates every command's enable rule now. Changes of the list, the selection, the run and
    // the modal dialogs schedule it on a zero timer, so a burst of changes evaluates it once.
    void UpdateActions();
    void ScheduleUpdateActions();

    // The texts of the window and of its commands from the current language.
    void ApplyTexts();

    // The catalogue and encoder once the start-up step has run, else null.
    const TCoreContext* Core() const { return m_core.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCommands();
    void WatchChanges();
    // Runs a command; an error it raises is shown, never passed on to the event loop.
    void RunCommand(const std::function<void()>& command);
    // Shows an error once the current call has returned (a remote sender has its answer by then).
    void ShowErrorLater(const QString& text);
    // Opens the file, folder or address with the desktop; when nothing opens it, a message over
    // the parent (the window when null) names it. False then.
    bool Open(const QUrl& url, QWidget* parent = nullptr);
    int RunDialog(QDialog& dialog);
    // What the output format panel shows, with the copy setting.
    std::optional<TConversionSetup> PanelSetup() const;
    // The same, with the output folder made.
    std::optional<TConversionSetup> DefaultSetup() const;
    // The window's settings read after the catalogue: the job list's layout and the output folder.
    void LoadSettings();
    void ShowStartupProblems(const QStringList& problems);
    // Brings back the job list of the last run and keeps its journal from now on; a journal that
    // cannot be read is set aside, and what the user is told of it joins the problems.
    void RestoreJobList(QStringList& problems);
    // The product's name, after the run's overall percentage while a run goes on.
    void SetCaption();

    // Commands.
    void AddFiles();
    void AddDroppedFiles(const QList<QUrl>& urls);
    // The hint at Convert all, shown after the first files a new user added, once.
    void ShowStartHintOnce();
    void RemoveSelected();
    void ConvertAll();
    // Before a run: when the expected outputs do not fit in the output folder's free space, asks
    // whether to convert anyway; true to go on.
    bool EnoughSpaceOrConfirmed();
    void MoveFocused(bool up);
    void ClearList();
    void PlayVideo();
    void ShowError();
    // Opens the job's log in a window of its own, or brings forward the one that is open.
    void ShowLog(TJobHandle job);
    void OpenOutputFolder();
    void Help();
    void About();
    void Options();
    // The format filter dialog over the given window (the converter window when null).
    void ConfigureFormats(QWidget* parent = nullptr);
    // What opens the new format wizard in the given mode (0 new format, 1 new profile, -1 none
    // preset) over a window and tells whether it ended with OK; after OK the panel is built
    // again from the changed catalogue.
    std::function<bool(QWidget* parent)> WizardOpener(int action);
    void ShowJobListMenu(const QPoint& globalPos);
    void ReportRunResult(bool hasErrors);

    TDialogs& m_dialogs;
    TStartupOptions m_startup;
    std::unique_ptr<TCoreContext> m_core;
    std::unique_ptr<TJobListModel> m_jobs;
    TScheduler::TSetupSource m_setupSource;
    std::unique_ptr<TScheduler> m_scheduler;
    std::unique_ptr<TSizeEstimator> m_estimator;
    // Whether the setup comes from SetSetupSource rather than the panel.
    bool m_setupGiven = false;
    std::unique_ptr<TAddedJobsInfo> m_addedJobs;
    std::unique_ptr<TJobJournal> m_journal;
    TJobListView* m_view = nullptr;
    TOutputFormatPanel* m_panel = nullptr;
    TConverterActions m_actions;
    TConverterLayout m_parts;
    QMenu* m_jobMenu = nullptr;
    QMenu* m_formatMenu = nullptr;
    THintBalloon* m_balloon = nullptr;
    QTimer m_updateTimer;
    TOpener m_opener;
    TDialogRunner m_runDialog;
    bool m_runFromInstaller = false;
    // True while the question whether to stop the run is open.
    bool m_askingToTerminate = false;
    // The start hint is still to be shown (the setting FirstTime; set on a user's first start).
    bool m_startHintDue = false;
    int m_overallPercent = TRunProgress::NoRun;
};
