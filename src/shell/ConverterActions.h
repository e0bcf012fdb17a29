#pragma once

#include "joblist/TreeViewRecord.h"

#include <QList>
#include <QString>
#include <array>

class QAction;
class QActionGroup;
class QWidget;
class TJobListModel;
class TScheduler;
class TXMLLanguage;

// The converter window's commands. Each is a QAction named as the command ("actAdd") and added to
// the window, so its key works wherever the window has the focus.
struct TConverterActions {
    // Main toolbar.
    QAction* Add = nullptr;
    QAction* Remove = nullptr;
    QAction* ConvertAll = nullptr;
    QAction* TerminateAll = nullptr;
    QAction* PauseOrResumeAll = nullptr;
    QAction* Options = nullptr;
    QAction* Help = nullptr;
    QAction* About = nullptr;
    QAction* Exit = nullptr;
    // List toolbar.
    QAction* MoveUp = nullptr;
    QAction* MoveDown = nullptr;
    QAction* LoadFromBatch = nullptr;
    QAction* SaveToBatch = nullptr;
    QAction* Clear = nullptr;
    // Job list menu.
    QAction* Reset = nullptr;
    QAction* Pause = nullptr;
    QAction* Resume = nullptr;
    QAction* Terminate = nullptr;
    QAction* SetPriority = nullptr;
    QAction* SetLowPri = nullptr;
    QAction* SetBelowNormalPri = nullptr;
    QAction* SetNormalPri = nullptr;
    QAction* SetAboveNormalPri = nullptr;
    QAction* SetHighPri = nullptr;
    QAction* SelectAll = nullptr;
    QAction* ClearSelection = nullptr;
    QAction* CustomizeColumns = nullptr;
    QAction* PlayVideo = nullptr;
    QAction* OpenOutputFolder = nullptr;
    QAction* ShowError = nullptr;
    QAction* ShowLog = nullptr;
    // What happens when a run has ended: the submenu and its three choices.
    QAction* WhenDone = nullptr;
    QAction* WhenDoneNothing = nullptr;
    QAction* WhenDoneQuit = nullptr;
    QAction* WhenDoneSuspend = nullptr;
    // Format list menu.
    QAction* ResetFormatToDefault = nullptr;
    QAction* RemoveFormat = nullptr;
    QAction* ConfigureFormats = nullptr;
    QAction* AddNewFormat = nullptr;
    QAction* AddNewProfile = nullptr;
    // Run by other commands and by remote commands only.
    QAction* PauseAll = nullptr;
    QAction* ResumeAll = nullptr;
    QAction* TerminateAllQuiet = nullptr;

    // The five priority commands, Low to High, as radio items of one group; none is checked when
    // the selected jobs share no level.
    QActionGroup* Priorities = nullptr;
    std::array<QAction*, 5> PriorityActions() const {
        return {SetLowPri, SetBelowNormalPri, SetNormalPri, SetAboveNormalPri, SetHighPri};
    }
    // The encoder priority each of them sets, in the same order.
    static constexpr std::array<int, 5> PriorityLevels{-2, -1, 0, 1, 2};

    // The three When done choices as radio items of one group, each with its TWhenDoneChoice as
    // the action's data; Do nothing is checked at the start.
    QActionGroup* WhenDoneChoices = nullptr;
    std::array<QAction*, 3> WhenDoneActions() const {
        return {WhenDoneNothing, WhenDoneQuit, WhenDoneSuspend};
    }

    // Every command, in the order of the window's command table.
    QList<QAction*> All() const;
};

// Creates every command with its name, its caption, its key and its priority level (as the
// action's data), owned by and added to the window.
TConverterActions CreateConverterActions(QWidget* window);

// Captions from the language where the command has a key, and the hints of the toolbar buttons;
// the hints of About and Exit name the product.
void ApplyActionTexts(const TConverterActions& actions, const TXMLLanguage& language,
                      const QString& product);

// Whether the job has a log to show: Show log is enabled for one selected job that has.
bool HasLog(const TJobListModel& jobs, TJobHandle job);

// What the enable rules read.
struct TActionState {
    const TJobListModel& Jobs;
    const TScheduler& Scheduler;
    QList<TJobHandle> SelectedJobs;
    QList<int> SelectedRows;
    int FocusedRow = -1;
    // The formats the format list shows.
    int ListedFormats = 0;
    // A modal dialog is open: Convert all waits until it closes.
    bool ModalDialogOpen = false;
};

// Evaluates every command's enable rule, the check marks of the priority commands and the caption
// of the pause toggle.
void UpdateActionStates(const TConverterActions& actions, const TActionState& state,
                        const TXMLLanguage& language);
