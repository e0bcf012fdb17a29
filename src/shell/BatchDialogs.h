#pragma once

#include <QString>

class QWidget;
class TDialogs;
class TJobListModel;

// Loads a batch list chosen in the open dialog (started in the user data folder's Save/) and adds
// its jobs; a list that cannot be read shows the batch error and adds nothing. False when
// cancelled or refused.
bool LoadBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs);

// Saves the job list as a batch list chosen in the save dialog (default suffix xml).
bool SaveBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs);

// Loads the batch list file that a remote command names and adds its jobs; throws TError with a
// text for the user when it cannot be read.
void LoadBatchFile(TJobListModel& jobs, const QString& path);
