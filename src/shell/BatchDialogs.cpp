#include "BatchDialogs.h"

#include "joblist/AddedJobsInfo.h"
#include "joblist/BatchFiles.h"
#include "joblist/JobListModel.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"

#include <QFileInfo>

namespace {

// Both dialogs: XML lists, text lists, all files; patterns in both letter cases, since names
// match with their case here. The descriptions are in the user's language when it has them.
QString BatchFilter() {
    return LangTextOr("cSXmlFiles", "XML file") + QStringLiteral(" (*.xml *.XML);;") +
           LangTextOr("cSTextFiles", "Text file") + QStringLiteral(" (*.txt *.TXT);;") +
           LangTextOr("cSAllFiles", "All files") + QStringLiteral(" (*)");
}

// Where the dialogs start: Save/ in the user data folder, made when missing.
QString BatchFolder() {
    return EnsureFolder(UserDataFolder() + QStringLiteral("/Save"));
}

// Reads the list in the given form and adds its rows; Corrupt after logging why.
TBatchResult LoadAs(TJobListModel& jobs, const QString& path, TBatchForm form, TAddedJobsInfo* feed,
                    QString& problem) {
    TBatchRead read;
    const TBatchResult result = ReadBatch(jobs, path, form, read);
    if (result == TBatchResult::Corrupt) {
        problem = WrongBatchText(jobs.Language(), path, read.Problem);
        Log(problem);
    } else if (result == TBatchResult::Done) {
        if (feed != nullptr) {
            feed->Add(std::move(read.Records));
        } else {
            jobs.AddRecordsToList(std::move(read.Records));
        }
    }
    return result;
}

} // namespace

bool LoadBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs,
                       TAddedJobsInfo* feed) {
    const QString path = dialogs.OpenFile(owner, {}, BatchFolder(), BatchFilter());
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return false;
    }
    try {
        QString problem;
        switch (LoadAs(jobs, path, BatchFormOf(path), feed, problem)) {
        case TBatchResult::Done:
            return true;
        case TBatchResult::Corrupt:
            dialogs.Error(owner, problem);
            return false;
        case TBatchResult::NotABatchName:
            return false;
        }
    } catch (const std::exception& error) {
        Log(ExceptionMessage(error));
        dialogs.Error(owner, ExceptionMessage(error));
    }
    return false;
}

bool SaveBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs) {
    if (jobs.Count() == 0) {
        return false;
    }
    const QString path =
        dialogs.SaveFile(owner, {}, BatchFolder(), BatchFilter(), QStringLiteral("xml"));
    if (path.isEmpty()) {
        return false;
    }
    try {
        return SaveBatch(jobs, path) == TBatchResult::Done;
    } catch (const std::exception& error) {
        dialogs.Error(owner, ExceptionMessage(error));
    }
    return false;
}

void LoadBatchFile(TJobListModel& jobs, const QString& path, TAddedJobsInfo* feed) {
    Log(QStringLiteral("Loading batch list ") + path);
    QString problem;
    try {
        if (LoadAs(jobs, path, HandedBatchFormOf(path), feed, problem) == TBatchResult::Done) {
            return;
        }
    } catch (const TError& error) {
        Log(error.Message());
        throw;
    }
    throw TError(problem);
}
