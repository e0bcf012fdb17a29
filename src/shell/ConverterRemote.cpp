// The remote commands the converter window carries out.
#include "shell/ConverterFrame.h"

#include "shell/ActivateWindow.h"
#include "shell/AppCommunicate.h"
#include "shell/BatchDialogs.h"
#include "shell/CmdParser.h"

#include "joblist/JobListModel.h"
#include "support/Error.h"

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
            // A run starts, or the waiting jobs join the one that goes on; an open dialog holds
            // nothing back. When nothing can start the sender is told so (the reason is logged).
            if (!m_scheduler->StartOrJoin().isEmpty()) {
                ScheduleUpdateActions();
                return TRemoteReply::Refused;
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
    // Jobs added while a run goes on are converted in that run.
    if ((command.Id == DW_QUORELL_ADD_VIDEO || command.Id == DW_TIDEGRAB_ADD_XML) &&
        m_scheduler->Running()) {
        m_scheduler->CheckConverters();
    }
    ScheduleUpdateActions();
    return TRemoteReply::Handled;
}
