#include "BatchDialogs.h"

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

QString WrongBatchText() {
    return XMLLanguage().Text(QStringLiteral("cSWrongBatch"));
}

} // namespace

bool LoadBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs) {
    const QString path = dialogs.OpenFile(owner, {}, BatchFolder(), BatchFilter());
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return false;
    }
    try {
        switch (LoadBatch(jobs, path)) {
        case TBatchResult::Done:
            return true;
        case TBatchResult::Corrupt:
            dialogs.Error(owner, WrongBatchText());
            return false;
        case TBatchResult::NotABatchName:
            return false;
        }
    } catch (const std::exception& error) {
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

void LoadBatchFile(TJobListModel& jobs, const QString& path) {
    Log(QStringLiteral("Loading batch list ") + path);
    if (!LoadBatchXML(jobs, path)) {
        throw TError(WrongBatchText());
    }
}
