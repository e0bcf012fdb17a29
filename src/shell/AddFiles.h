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
// out and named in `refused`.
QStringList DroppedMediaFiles(const QList<QUrl>& urls, QStringList* refused = nullptr);

// Asks for media files with the open dialog (the media filter); empty when cancelled.
QStringList AskMediaFiles(TDialogs& dialogs, QWidget* owner);

// Reads the media information of each file with the encoder and adds one Ready job per file,
// in the given order, while the progress window shows which file is read; Cancel (or the window
// going) stops after the file being read, whose query is ended at once. The number of jobs added.
int AddVideoToTheList(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs,
                      const QString& encoder, const QStringList& files);

// Cancels an AddVideoToTheList that runs (the program is ending); nothing when none runs.
void CancelAddingFiles();
