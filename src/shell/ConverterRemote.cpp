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

#include <QAction>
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
            record->Status = m_jobs->StatusText(TJobStatus::Ready);
            std::vector<std::unique_ptr<TTreeViewRecord>> records;
            records.push_back(std::move(record));
            m_addedJobs->Add(std::move(records));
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
    ScheduleUpdateActions();
    return TRemoteReply::Handled;
}
