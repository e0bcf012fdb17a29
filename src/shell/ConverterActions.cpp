/*
 * Builds the window's QAction objects from one constant table, then keeps their texts and states
 * current. CreateConverterActions has to run first: it fills the struct through member pointers,
 * and the other functions use those pointers without a null check. ApplyActionTexts walks the same
 * table to put the language's captions and hints over the initial ones. UpdateActionStates only
 * reads the job list and the scheduler, and writes enabled flags, check marks and the pause
 * toggle's caption, which the table leaves empty.
 */
#include "ConverterActions.h"

#include "joblist/JobListModel.h"
#include "joblist/Scheduler.h"
#include "shell/WhenDone.h"
#include "support/XmlLanguage.h"

#include <QAction>
#include <QActionGroup>
#include <QWidget>

namespace {

using TMember = QAction* TConverterActions::*;

// A row ties a member of TConverterActions to its constant texts, so the loops below can create,
// list and translate a command without naming it. A missing text is an empty string and never
// null, because the loops read the first character of Key, CaptionKey and HintKey directly.
struct TCommandInfo {
    // Each member belongs in one row only: a second row would overwrite the pointer while the
    // first action stayed in the window with its key.
    TMember Member;
    const char* Name;
    const char* Caption;    // kept when the command has no caption key
    const char* CaptionKey; // empty: no localised caption
    const char* Key;        // portable key sequence text
    // When empty, no tip is set and Qt derives one from the action's text. The pause toggle relies
    // on this: its tip follows its changing caption.
    const char* HintKey;    // tool tip of its toolbar button
};

// The command table, in its order.
constexpr TCommandInfo kCommands[] = {
    {&TConverterActions::Add, "actAdd", "&Add", "cSpmAdd", "Ins", "cSAddHint"},
    {&TConverterActions::Remove, "actRemove", "&Remove", "cSpmRemove", "Del", "cSRemoveHint"},
    {&TConverterActions::ConvertAll, "actConvertAll", "&Convert all", "cSpmConvert", "Ctrl+C",
     "cSConvertHint"},
    {&TConverterActions::TerminateAll, "actTerminateAll", "&Terminate", "cSpmTerminate", "Ctrl+T",
     "cSTerminateHint"},
    {&TConverterActions::PauseOrResumeAll, "actPauseOrResumeAll", "", "", "Ctrl+Shift+P", ""},
    {&TConverterActions::Options, "actOptions", "&Options", "cSbtnOptions", "Ctrl+P",
     "cSOptionsHint"},
    {&TConverterActions::Help, "actHelp", "&Help", "cSbtnHelp", "F1", "cSHelpHint"},
    {&TConverterActions::About, "actAbout", "About", "cSbtnAbout", "Shift+F1", "cSAboutHint"},
    {&TConverterActions::Exit, "actExit", "Exit", "cSbtnExit", "Ctrl+X", "cSExitHint"},
    {&TConverterActions::MoveUp, "actMoveUp", "", "", "Ctrl+Up", "cSMoveUpHint"},
    {&TConverterActions::MoveDown, "actMoveDown", "", "", "Ctrl+Down", "cSMoveDownHint"},
    {&TConverterActions::LoadFromBatch, "actLoadFromBatch", "&Load from batch", "", "Ctrl+O",
     "cSLoadBatchHint"},
    {&TConverterActions::SaveToBatch, "actSaveToBatch", "&Save To Batch", "", "Ctrl+S",
     "cSSaveBatchHint"},
    {&TConverterActions::Clear, "actClear", "&Clear", "", "Ctrl+Alt+C", "cSClearListHint"},
    {&TConverterActions::Reset, "actReset", "&Reset selected item(s)", "cSpmReset", "", ""},
    {&TConverterActions::Pause, "actPause", "", "cSactPause", "F7", ""},
    {&TConverterActions::Resume, "actResume", "", "cSactResume", "F8", ""},
    {&TConverterActions::Terminate, "actTerminate", "", "cSpmTerminate", "Ctrl+Shift+T", ""},
    {&TConverterActions::SetPriority, "actSetPriority", "Process priority", "cSactSetPriority", "",
     ""},
    {&TConverterActions::SetLowPri, "actSetLowPri", "Low", "cSLow", "", ""},
    {&TConverterActions::SetBelowNormalPri, "actSetBelowNormalPri", "Below normal", "cSBelowNormal",
     "", ""},
    {&TConverterActions::SetNormalPri, "actSetNormalPri", "Normal", "cSNormal", "", ""},
    {&TConverterActions::SetAboveNormalPri, "actSetAboveNormalPri", "Above Normal", "cSAboveNormal",
     "", ""},
    {&TConverterActions::SetHighPri, "actSetHighPri", "High", "cSHigh", "", ""},
    {&TConverterActions::SelectAll, "actSelectAll", "Select &All", "cSpmSelAll", "Ctrl+A", ""},
    {&TConverterActions::ClearSelection, "actClearSelection", "&Clear selection", "cSpmDeselAll",
     "", ""},
    {&TConverterActions::CustomizeColumns, "actCustomizeColumns", "&Customize columns",
     "cSpmCustCol", "F9", ""},
    {&TConverterActions::PlayVideo, "actPlayVideo", "Play Video", "cSPlayVideo", "Ctrl+V", ""},
    {&TConverterActions::OpenOutputFolder, "actOpenOutputFolder", "&Open output folder",
     "cSpmOpenOutputFolder", "", ""},
    {&TConverterActions::ShowError, "actShowError", "&Show error message", "", "", ""},
    {&TConverterActions::ShowLog, "actShowLog", "Show &log", "cSShowLog", "", ""},
    {&TConverterActions::WhenDone, "actWhenDone", "When done", "cSWhenDone", "", ""},
    {&TConverterActions::WhenDoneNothing, "actWhenDoneNothing", "Do nothing", "cSWhenDoneNothing",
     "", ""},
    {&TConverterActions::WhenDoneQuit, "actWhenDoneQuit", "Quit", "cSWhenDoneQuit", "", ""},
    {&TConverterActions::WhenDoneSuspend, "actWhenDoneSuspend", "Suspend the computer",
     "cSWhenDoneSuspend", "", ""},
    {&TConverterActions::ResetFormatToDefault, "actResetFormatToDefault",
     "&Reset this format's options to default values", "cSactResetFormatToDefault", "", ""},
    {&TConverterActions::RemoveFormat, "actRemoveFormat", "&Remove this format from list",
     "cSactRemoveFormat", "", ""},
    {&TConverterActions::ConfigureFormats, "actConfigureFormats", "&Configure formats",
     "cSactConfigureFormats", "", ""},
    {&TConverterActions::AddNewFormat, "actAddNewFormat", "Add new custom format", "cSAddNewFormat",
     "", ""},
    {&TConverterActions::AddNewProfile, "actAddNewProfile", "Add new custom profile",
     "cSAddNewProfile", "", ""},
    {&TConverterActions::PauseAll, "actPauseAll", "Pause all", "", "", ""},
    {&TConverterActions::ResumeAll, "actResumeAll", "Resume All", "", "", ""},
    {&TConverterActions::TerminateAllQuiet, "actTerminateAllQuiet", "", "", "", ""},
};

// The choice of each When done action, in the order of WhenDoneActions.
constexpr std::array<TWhenDoneChoice, 3> kWhenDoneChoices{
    TWhenDoneChoice::Nothing, TWhenDoneChoice::Quit, TWhenDoneChoice::Suspend};

// The table holds plain ASCII, so this conversion cannot alter a character.
QString Latin(const char* text) {
    return QString::fromLatin1(text);
}

// Writes only on a difference, so an update pass over an unchanged state touches no action.
void SetEnabled(QAction* action, bool enabled) {
    if (action->isEnabled() != enabled) {
        action->setEnabled(enabled);
    }
}

} // namespace

// A job without a log object and a job whose log is still empty both count as having none.
bool HasLog(const TJobListModel& jobs, TJobHandle job) {
    const TJobLog* log = jobs.JobLog(job);
    return log != nullptr && !log->IsEmpty();
}

// Reads the pointers through the table, so a new row appears here by itself. The two action groups
// are not commands and are left out.
QList<QAction*> TConverterActions::All() const {
    QList<QAction*> all;
    for (const TCommandInfo& command : kCommands) {
        all.append(this->*command.Member);
    }
    return all;
}

// The struct holds plain pointers, so its copies refer to the same actions and stay usable only
// while the window lives.
TConverterActions CreateConverterActions(QWidget* window) {
    TConverterActions actions;
    for (const TCommandInfo& command : kCommands) {
        auto* action = new QAction(Latin(command.Caption), window);
        action->setObjectName(Latin(command.Name));
        if (*command.Key != '\0') {
            action->setShortcut(QKeySequence(Latin(command.Key), QKeySequence::PortableText));
        }
        // Being the parent is not enough for a shortcut to fire: Qt needs the action added to a
        // widget, and some commands may sit in no menu or toolbar.
        window->addAction(action);
        actions.*command.Member = action;
    }
    actions.Priorities = new QActionGroup(window);
    // The optional policy lets the group stand with nothing checked, as a selection of mixed
    // priorities requires.
    actions.Priorities->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto priorities = actions.PriorityActions();
    for (size_t i = 0; i < priorities.size(); ++i) {
        priorities[i]->setCheckable(true);
        // Paired by index: 0 gives SetLowPri the level -2 and 4 gives SetHighPri the level 2. Both
        // arrays must keep the same order, since the command handler and the check marks read this
        // number back.
        priorities[i]->setData(TConverterActions::PriorityLevels[i]);
        actions.Priorities->addAction(priorities[i]);
    }
    // This group keeps Qt's default exclusive policy, so a click on the checked choice does not
    // clear it.
    actions.WhenDoneChoices = new QActionGroup(window);
    const auto choices = actions.WhenDoneActions();
    for (size_t i = 0; i < choices.size(); ++i) {
        choices[i]->setCheckable(true);
        choices[i]->setData(static_cast<int>(kWhenDoneChoices[i]));
        actions.WhenDoneChoices->addAction(choices[i]);
    }
    // Comes after the loop because only a checkable action can be checked.
    actions.WhenDoneNothing->setChecked(true);
    return actions;
}

// May be called again after a language change. Every text is fetched anew, so the placeholder is
// there to be replaced each time. A command without a caption key keeps the caption it was created
// with.
void ApplyActionTexts(const TConverterActions& actions, const TXMLLanguage& language,
                      const QString& product) {
    for (const TCommandInfo& command : kCommands) {
        QAction* action = actions.*command.Member;
        if (*command.CaptionKey != '\0') {
            QString caption = language.Text(Latin(command.CaptionKey));
            // The only caption in which the product name is filled in: with the product "X", a
            // text "Quit %s" becomes "Quit X". A text without the placeholder stays as it is.
            if (action == actions.WhenDoneQuit) {
                caption.replace(QStringLiteral("%s"), product);
            }
            action->setText(caption);
        }
        if (*command.HintKey != '\0') {
            QString hint = language.Text(Latin(command.HintKey));
            if (action == actions.About || action == actions.Exit) {
                hint.replace(QStringLiteral("%s"), product);
            }
            action->setToolTip(hint);
        }
    }
}

// Commands not named here, such as Add and LoadFromBatch, keep the state they have.
void UpdateActionStates(const TConverterActions& actions, const TActionState& state,
                        const TXMLLanguage& language) {
    const TJobListModel& jobs = state.Jobs;
    const TScheduler& scheduler = state.Scheduler;
    // Stands for "a run is going on": it enables TerminateAll and locks Options and Clear.
    const bool anyWorker = scheduler.CanTerminateAll();
    const bool rowsExist = jobs.Count() > 0;

    SetEnabled(actions.Remove, jobs.CanRemove(state.SelectedRows));
    SetEnabled(actions.ConvertAll, scheduler.CanConvertAll() && !state.ModalDialogOpen);
    SetEnabled(actions.TerminateAll, anyWorker);
    SetEnabled(actions.PauseOrResumeAll, scheduler.CanPauseOrResumeAll());
    SetEnabled(actions.Options, !anyWorker);
    SetEnabled(actions.MoveUp, jobs.CanMoveUp(state.FocusedRow));
    SetEnabled(actions.MoveDown, jobs.CanMoveDown(state.FocusedRow));
    SetEnabled(actions.SaveToBatch, rowsExist);
    SetEnabled(actions.Clear, rowsExist && !anyWorker);
    SetEnabled(actions.Reset, scheduler.CanReset(state.SelectedJobs));
    SetEnabled(actions.Pause, scheduler.CanPause(state.SelectedJobs));
    SetEnabled(actions.Resume, scheduler.CanResume(state.SelectedJobs));
    SetEnabled(actions.Terminate, scheduler.CanTerminate(state.SelectedJobs));
    SetEnabled(actions.SetPriority, scheduler.CanSetPriority(state.SelectedJobs));
    SetEnabled(actions.PlayVideo, jobs.StatusAt(state.FocusedRow) == TJobState::Done);
    // The size is tested first, so first() is never called on an empty list.
    SetEnabled(actions.ShowLog,
               state.SelectedJobs.size() == 1 && HasLog(jobs, state.SelectedJobs.first()));
    // The last format cannot be removed: with one listed the command is off, with two it is on.
    SetEnabled(actions.RemoveFormat, state.ListedFormats > 1);

    const int common = scheduler.CommonPriority(state.SelectedJobs);
    for (QAction* priority : actions.PriorityActions()) {
        // A common level of -1 checks SetBelowNormalPri alone; a value outside -2 to 2 checks
        // none.
        const bool checked = priority->data().toInt() == common;
        if (priority->isChecked() != checked) {
            // This emits toggled but not triggered, so moving the mark does not set a priority on
            // the jobs.
            priority->setChecked(checked);
        }
    }
    // The toolbar's single pause button says what pressing it does.
    const QString toggle = language.Text(scheduler.AllPaused() ? QStringLiteral("cSactResume")
                                                               : QStringLiteral("cSactPause"));
    if (actions.PauseOrResumeAll->text() != toggle) {
        actions.PauseOrResumeAll->setText(toggle);
    }
}
