// The remote commands the converter window carries out.
#include "shell/ConverterFrame.h"

#include "shell/ActivateWindow.h"
#include "shell/AppCommunicate.h"
#include "shell/BatchDialogs.h"
#include "shell/CmdParser.h"

#include "joblist/AddedJobsInfo.h"
#include "joblist/JobListModel.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/RegularFile.h"

#include <exception>
#include <memory>
#include <vector>

TRemoteReply TConverterFrame::HandleRemoteCommand(const TRemoteCommand& command) {
    // The sender waits for the answer: nothing here opens a box; errors show afterwards.
    try {
        switch (command.Id) {
        case DW_QUORELL_ADD_VIDEO: {
            // A regular file, as the Add dialog takes, with any extension; no start. Its media
            // information is read in the background, so the sender is answered at once.
            if (const QString problem = RegularFileProblem(command.Text); !problem.isEmpty()) {
                Log(QStringLiteral("File not added: ") + problem);
                return TRemoteReply::Refused;
            }
            auto record = std::make_unique<TTreeViewRecord>();
            record->Filename = command.Text;
            record->Status = m_jobs->StatusText(TJobState::Ready);
            std::vector<std::unique_ptr<TTreeViewRecord>> records;
            records.push_back(std::move(record));
            m_addedJobs->Add(std::move(records));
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
            LoadBatchFile(*m_jobs, command.Text, m_addedJobs.get());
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
