// The converter window's commands.
#include "shell/ConverterFrame.h"

#include "shell/AddFiles.h"
#include "shell/BatchDialogs.h"
#include "shell/OptionsForm.h"
#include "shell/OutputFormatPanel.h"
#include "shell/ShowErrorForm.h"
#include "shell/UserGuide.h"

#include "catalogue/ProductInfo.h"
#include "joblist/AddedJobsInfo.h"
#include "joblist/JobListModel.h"
#include "joblist/JobSelection.h"
#include "joblist/SizeEstimator.h"
#include "settings/Settings.h"
#include "support/ByteSize.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"
#include "support/XmlLanguage.h"
#include "widgets/AboutForm.h"
#include "widgets/Dialogs.h"
#include "widgets/GradientPanel.h"
#include "widgets/HintBalloon.h"
#include "widgets/JobListView.h"
#include "widgets/JobLogWindow.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <exception>

namespace {

// How long the start hint stays.
constexpr int StartHintMs = 10000;

} // namespace

// Commands run through here so that an exception ends in an error box instead of passing through
// Qt's event loop, which does not support that. Only types derived from std::exception are caught.
void TConverterFrame::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        m_dialogs.Error(window(), ExceptionMessage(error));
    }
    // Also reached after a failure, since the command may have changed the list before it threw.
    ScheduleUpdateActions();
}

// The zero timer shows the box once control is back in the event loop, so the caller is not held
// up. The text is captured by value because it must outlive the call, and the context object drops
// the call if the frame is destroyed first.
void TConverterFrame::ShowErrorLater(const QString& text) {
    QTimer::singleShot(0, this, [this, text] { m_dialogs.Error(window(), text); });
}

// Uses m_opener in place of the desktop's service when one is set. A failure has already been
// reported to the user when this returns false, so callers need not warn again.
bool TConverterFrame::Open(const QUrl& url, QWidget* parent) {
    if (m_opener ? m_opener(url) : QDesktopServices::openUrl(url)) {
        return true;
    }
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // A caller that has a dialog open passes it as parent, so that the warning belongs to that
    // dialog and not to the window behind it.
    m_dialogs.Warn(parent != nullptr ? parent : window(),
                   FormatText(LangText("cSNothingOpens"), {target}));
    return false;
}

// Blocks until the dialog is closed and returns its result code; m_runDialog, when set, supplies
// that code instead.
int TConverterFrame::RunDialog(QDialog& dialog) {
    return m_runDialog ? m_runDialog(dialog) : dialog.exec();
}

// Call it once, when the actions and m_view exist: a second call would connect everything twice
// and run each command twice.
void TConverterFrame::ConnectCommands() {
    const auto on = [this](QAction* action, std::function<void()> command) {
        connect(action, &QAction::triggered, this,
                [this, command = std::move(command)] { RunCommand(command); });
    };
    // The reference serves only while connecting. The handlers capture the frame or a copied
    // action pointer, never this local name.
    const TConverterActions& a = m_actions;
    on(a.Add, [this] { AddFiles(); });
    on(a.Remove, [this] { RemoveSelected(); });
    on(a.ConvertAll, [this] { ConvertAll(); });
    on(a.TerminateAll, [this] { TerminateAll(); });
    on(a.PauseOrResumeAll, [this] { m_scheduler->PauseOrResumeAll(); });
    on(a.Help, [this] { Help(); });
    on(a.Options, [this] { Options(); });
    on(a.ResetFormatToDefault, [this] { m_panel->ResetFormatToDefault(); });
    on(a.RemoveFormat, [this] { m_panel->RemoveFormat(); });
    on(a.ConfigureFormats, [this] { ConfigureFormats(); });
    on(a.AddNewFormat, [this] { WizardOpener(0)(window()); });
    on(a.AddNewProfile, [this] { WizardOpener(1)(window()); });
    on(a.About, [this] { About(); });
    // Goes through close(), so the window's close event still decides whether it really closes.
    on(a.Exit, [this] { window()->close(); });
    on(a.MoveUp, [this] { MoveFocused(true); });
    on(a.MoveDown, [this] { MoveFocused(false); });
    on(a.LoadFromBatch,
       [this] { LoadBatchByDialog(window(), *m_jobs, m_dialogs, m_addedJobs.get()); });
    on(a.SaveToBatch, [this] { SaveBatchByDialog(window(), *m_jobs, m_dialogs); });
    on(a.Clear, [this] { ClearList(); });
    on(a.Reset, [this] { m_scheduler->Reset(m_view->SelectedJobs()); });
    on(a.Pause, [this] { m_scheduler->Pause(m_view->SelectedJobs()); });
    on(a.Resume, [this] { m_scheduler->Resume(m_view->SelectedJobs()); });
    on(a.Terminate, [this] { m_scheduler->Terminate(m_view->SelectedJobs()); });
    for (QAction* priority : a.PriorityActions()) {
        // One handler serves all five levels: the level is read from the data that
        // CreateConverterActions stored in the action.
        on(priority, [this, priority] {
            m_scheduler->SetPriority(m_view->SelectedJobs(), priority->data().toInt());
        });
    }
    on(a.SelectAll, [this] { SelectAllJobs(*m_view->selectionModel()); });
    on(a.ClearSelection, [this] { ClearJobSelection(*m_view->selectionModel()); });
    on(a.CustomizeColumns, [this] { m_view->ShowColumnChooser(); });
    on(a.PlayVideo, [this] { PlayVideo(); });
    on(a.OpenOutputFolder, [this] { OpenOutputFolder(); });
    on(a.ShowError, [this] { ShowError(); });
    // The selection is read again at the moment of the command, and anything but one job is
    // ignored. ShowError, in contrast, goes by the focused job.
    on(a.ShowLog, [this] {
        const QList<TJobHandle> selected = m_view->SelectedJobs();
        if (selected.size() == 1) {
            ShowLog(selected.first());
        }
    });
    on(a.PauseAll, [this] { m_scheduler->PauseAll(); });
    on(a.ResumeAll, [this] { m_scheduler->ResumeAll(); });
    on(a.TerminateAllQuiet, [this] { TerminateAllQuiet(); });

    // Triggering the action instead of calling PlayVideo keeps its enable rule in force: a
    // disabled action ignores trigger(), so a request on an unfinished job does nothing.
    connect(m_view, &TJobListView::PlayRequested, this, [this] { m_actions.PlayVideo->trigger(); });
    connect(m_view, &TJobListView::ShowErrorRequested, this,
            [this] { m_actions.ShowError->trigger(); });
    connect(m_view, &TJobListView::FilesDropped, this, [this](const QList<QUrl>& urls) {
        // A drop has no action behind it, so it is passed to RunCommand here to get the same error
        // handling and update.
        RunCommand([this, urls] { AddDroppedFiles(urls); });
    });
    connect(m_view, &TJobListView::MenuRequested, this, &TConverterFrame::ShowJobListMenu);
}

void TConverterFrame::ShowJobListMenu(const QPoint& globalPos) {
    // Updated at once and not scheduled, because the menu is about to show these states.
    UpdateActions();
    m_jobMenu->popup(globalPos);
}

void TConverterFrame::AddFiles() {
    const QStringList files = AskMediaFiles(m_dialogs, window());
    int added = 0;
    if (!files.isEmpty()) {
        added = AddVideoToTheList(window(), *m_jobs, m_dialogs,
                                  m_core ? m_core->Encoder : QString(), files);
    }
    // Read after the dialogs, during which a run can end. In a run the scheduler is asked even if
    // nothing was added.
    if (AnyWorkerRunning()) {
        // The new jobs join the run.
        m_scheduler->CheckConverters();
    } else if (added > 0) {
        ShowStartHintOnce();
    }
}

void TConverterFrame::AddDroppedFiles(const QList<QUrl>& urls) {
    QStringList refused;
    QStringList relativeFolders;
    // The folders are collected only when the setting is on; otherwise the list stays empty and is
    // passed on like that.
    const QStringList files = DroppedMediaFiles(
        urls, &refused, ReadKeepFolderStructureSetting() ? &relativeFolders : nullptr);
    int added = 0;
    if (!files.isEmpty()) {
        added = AddVideoToTheList(window(), *m_jobs, m_dialogs,
                                  m_core ? m_core->Encoder : QString(), files, relativeFolders);
    }
    // Reported after the accepted files are in the list, so one unsuitable name does not hold up
    // the others.
    if (!refused.isEmpty()) {
        m_dialogs.Error(window(), RefusedNamesText(refused));
    }
    if (added > 0 && !AnyWorkerRunning()) {
        ShowStartHintOnce();
    }
}

void TConverterFrame::ShowStartHintOnce() {
    if (!m_startHintDue) {
        return;
    }
    // Cleared before the balloon is shown, so later additions do not bring it up again.
    m_startHintDue = false;
    m_balloon->ShowBalloon(QString(), LangText("cSStartConvertHint"), m_parts.ConvertButton,
                           StartHintMs);
}

void TConverterFrame::RemoveSelected() {
    // The model gets the question as a callback, so it decides whether to ask while the frame
    // supplies the window.
    m_jobs->RemoveSelected(m_view->SelectedRows(), [this](const QString& question) {
        return m_dialogs.Ask(window(), question);
    });
}

void TConverterFrame::ClearList() {
    m_jobs->ClearAll([this](const QString& question) { return m_dialogs.Ask(window(), question); });
}

void TConverterFrame::ConvertAll() {
    // The rule is read again: the buttons may not have caught up with a change yet.
    if (!m_scheduler->CanConvertAll() || !EnoughSpaceOrConfirmed()) {
        return;
    }
    m_scheduler->ConvertAll();
}

// True when there is no shortage or when the user chooses to go on in spite of it. ConvertAll
// calls it last, so the question appears only if a run could start.
bool TConverterFrame::EnoughSpaceOrConfirmed() {
    const std::optional<TSizeEstimator::TSpaceShortage> shortage = m_estimator->SpaceShortage();
    if (!shortage) {
        return true;
    }
    return m_dialogs.Ask(window(),
                         FormatText(LangText("cSNotEnoughSpace"),
                                    {ByteSizeText(shortage->Needed), ByteSizeText(shortage->Free),
                                     QDir::cleanPath(shortage->Folder)}));
}

void TConverterFrame::MoveFocused(bool up) {
    const int row = m_view->FocusedRow();
    const int moved = up ? m_jobs->MoveUp(row) : m_jobs->MoveDown(row);
    // A negative result means that nothing moved. Otherwise the focus follows the job to its new
    // row, so repeated presses keep moving the same job.
    if (moved >= 0) {
        m_view->setCurrentIndex(m_jobs->index(moved, 0));
    }
}

void TConverterFrame::PlayVideo() {
    const TTreeViewRecord* record = m_jobs->Record(m_view->FocusedJob());
    if (record == nullptr) {
        return;
    }
    const QString path = record->OutputFile;
    // The file may have been moved or deleted since the conversion, so the disk is asked and not
    // only the record.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        m_dialogs.Warn(window(), FormatText(LangText("cSFileNotFound"), {path}));
        return;
    }
    Open(QUrl::fromLocalFile(path));
}

void TConverterFrame::ShowError() {
    const TTreeViewRecord* record = m_jobs->Record(m_view->FocusedJob());
    if (record == nullptr) {
        return;
    }
    TShowErrorForm form(window());
    form.ApplyTexts();
    form.SetColors(QColor(ConverterColors::GradientEnd), QColor(ConverterColors::GradientStart));
    form.SetErrorText(record->Error);
    // Taken before the dialog runs, so the log opened afterwards belongs to the job whose error
    // was shown.
    const TJobHandle job = m_view->FocusedJob();
    form.SetLogAvailable(HasLog(*m_jobs, job));
    if (RunDialog(form) == TShowErrorForm::ShowLogResult) {
        ShowLog(job);
    }
}

void TConverterFrame::ShowLog(TJobHandle job) {
    // The job may have left the list while the error window was open.
    if (m_jobs->Record(job) == nullptr) {
        return;
    }
    // One window per job: a second request brings the open one forward.
    for (TJobLogWindow* open : window()->findChildren<TJobLogWindow*>()) {
        if (open->Job() == job && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    // Not modal, and owned by the main window, where the search above finds it again.
    auto* logWindow = new TJobLogWindow(*m_jobs, job, m_dialogs, window());
    logWindow->show();
}

void TConverterFrame::OpenOutputFolder() {
    // The run makes the folder in any case; made now, there is something to look at.
    const QString folder = m_panel->OutputFolder();
    ForceFolder(folder);
    // This test covers every way of failing, including a plain file that already has the folder's
    // name.
    if (!QFileInfo(folder).isDir()) {
        m_dialogs.Warn(window(), FormatText(LangText("cSFolderNotMade"), {folder}));
        return;
    }
    Open(QUrl::fromLocalFile(folder));
}

void TConverterFrame::Help() {
    const QString guide = FindUserGuide(ApplicationFolder());
    if (guide.isEmpty()) {
        // Named where an installation puts it.
        m_dialogs.Warn(window(), FormatText(LangText("cSFileNotFound"),
                                            {UserGuideCandidates(ApplicationFolder()).first()}));
        return;
    }
    Open(QUrl::fromLocalFile(guide));
}

void TConverterFrame::About() {
    TAboutForm form(OEMInfo(), window());
    form.ApplyTexts();
    // Capturing the local form by reference is sound because RunDialog returns only after the form
    // has closed.
    form.SetLinkOpener([this, &form](const QUrl& url) { return Open(url, &form); });
    RunDialog(form);
}

void TConverterFrame::Options() {
    // Read before the dialog, since reloading the format list below loses the selection.
    const QString remembered = m_panel->SelectedCaption();
    {
        TOptionsForm::TFormatDialogs formatDialogs;
        formatDialogs.ConfigureFormats = [this](QWidget* parent) { ConfigureFormats(parent); };
        formatDialogs.ManageCustomFormats = [wizard = WizardOpener(-1)](QWidget* parent) {
            wizard(parent);
        };
        TOptionsForm form(formatDialogs, window());
        RunDialog(form);
    }
    // The destructor restores the cursor even if the reloading throws, and it runs before
    // RunCommand shows the error box.
    struct TWaitCursor {
        TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
        TWaitCursor(const TWaitCursor&) = delete;
        TWaitCursor& operator=(const TWaitCursor&) = delete;
    } const waiting;
    // The language may have changed: every text again, the format list and the current format
    // loaded afresh.
    ApplyTexts();
    SetCaption();
    // The list has to be filled before the remembered caption can be looked up in it.
    m_panel->LoadListViewItems();
    m_panel->SelectFormatAgain(remembered);
}

void TConverterFrame::ReportRunResult(bool hasErrors) {
    ScheduleUpdateActions();
    // Nobody waits for the result: the list stays usable and remote commands go on, and the
    // result of a later run takes the place of this one.
    const QString key = QStringLiteral("RunResult");
    // Both outcomes share one key, so a success also replaces an earlier warning.
    if (hasErrors) {
        m_dialogs.Notify(window(), QMessageBox::Warning, LangText("cSResultErrors"), key);
    } else {
        m_dialogs.Notify(window(), QMessageBox::Information, LangText("cSResultSuccess"), key);
    }
}

// Two separate pieces of work: adding files, and m_addedJobs, which loading a batch is given.
void TConverterFrame::CancelWork() {
    CancelAddingFiles();
    m_addedJobs->Cancel();
}
