// The remote commands the converter window carries out.
#include "shell/ConverterFrame.h"

#include "shell/ActivateWindow.h"
#include "shell/AppCommunicate.h"
#include "shell/BatchDialogs.h"
#include "shell/CmdParser.h"

#include "joblist/JobListModel.h"
#include "support/Error.h"

#include <QAction>
#include <exception>
#include <memory>

TRemoteReply TConverterFrame::HandleRemoteCommand(const TRemoteCommand& command) {
    // The sender waits for the answer: nothing here opens a box; errors show afterwards.
    try {
        switch (command.Id) {
        case DW_QUORELL_ADD_VIDEO: {
            // Only the path: no media information, no extension check, no start.
            auto record = std::make_unique<TTreeViewRecord>();
            record->Filename = command.Text;
            record->Status = m_jobs->StatusText(TJobStatus::Ready);
            m_jobs->AddRecordToList(std::move(record));
            break;
        }
        case DW_QUORELL_START_CONVERT:
            ActivateMainWindow(window());
            // As a user would: nothing while the command is disabled (a run goes on, a modal
            // dialog is open, nothing to convert).
            UpdateActions();
            if (m_actions.ConvertAll->isEnabled()) {
                ConvertAll();
            }
            break;
        case DW_TIDEGRAB_ADD_XML:
            LoadBatchFile(*m_jobs, command.Text);
            break;
        case DW_QUORELL_TERMINATE:
            ActivateMainWindow(window());
            TerminateAllQuiet();
            break;
        default:
            return TRemoteReply::UnknownId;
        }
    } catch (const std::exception& error) {
        ShowErrorLater(ExceptionMessage(error));
        return TRemoteReply::Refused;
    }
    ScheduleUpdateActions();
    return TRemoteReply::Handled;
}
