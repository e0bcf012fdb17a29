#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;
class TDialogs;
class TJobListModel;

// The media files of a drop: local files only, folders walked (symbolic links to folders not
// followed), regular files with a media extension. Names that cannot be carried exactly are left
// out and named in `refused`. `relativeFolders` gets one entry per file: where below a dropped
// folder the file lay ("a/b" for FOLDER/a/b/clip.mov), empty for a file in the dropped folder
// itself or dropped by itself. The drop and its number of addresses are logged.
QStringList DroppedMediaFiles(const QList<QUrl>& urls, QStringList* refused = nullptr,
                              QStringList* relativeFolders = nullptr);

// The error text that names the refused files of a drop.
QString RefusedNamesText(const QStringList& refused);

// The open dialog's media filter in Qt's form: every pattern in lower and upper case, all files
// as "*". Its media entries and a drop take the same extensions.
QString MediaFileFilter();

// Asks for media files with the open dialog (the media filter); empty when cancelled. A chosen
// name that cannot be found again (its bytes are no valid text) is left out and named in an error.
QStringList AskMediaFiles(TDialogs& dialogs, QWidget* owner);

// Reads the media information of each file with the encoder and adds one Ready job per file,
// in the given order, while the progress window counts the files read and shows the last one
// added, and the other windows are disabled. The queries run several at once (as many as there
// are cores), each on a thread of its own, while this thread keeps handling events. Cancel (or the
// window going, or CancelAddingFiles) ends every running query at once and stops: the files added
// so far stay, no other is added. Runs one at a time: a call while another runs adds nothing. An
// empty encoder is the one in the application folder. `relativeFolders`, when not empty, holds
// each file's relative folder (DroppedMediaFiles), which its job keeps. The number of jobs added.
int AddVideoToTheList(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs,
                      const QString& encoder, const QStringList& files,
                      const QStringList& relativeFolders = {});

// Cancels an AddVideoToTheList that runs (the program is ending); nothing when none runs.
void CancelAddingFiles();

// An AddVideoToTheList runs: its progress window stands in for a modal dialog, so commands that
// wait for no dialog to be open (a remote start) wait for it too.
bool IsAddingFiles();
