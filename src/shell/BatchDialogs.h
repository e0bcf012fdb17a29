#pragma once

#include <QString>

class QWidget;
class TDialogs;
class TAddedJobsInfo;
class TJobListModel;

// Loads a batch list chosen in the open dialog (started in the user data folder's Save/) and adds
// its jobs; a list that cannot be read shows the batch error, naming what was wrong, and adds
// nothing. With a feed, the rows are added through it: a long list in slices, and the media
// information of rows without it read in the background. False when cancelled or refused.
bool LoadBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs,
                       TAddedJobsInfo* feed = nullptr);

// Saves the job list as a batch list chosen in the save dialog (default suffix xml).
bool SaveBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs);

// Loads the batch list file that a remote command names and adds its jobs: the text form for a
// ".txt" name, the XML form for any other. Throws TError with a text for the user (logged too)
// when it cannot be read. The feed, when given, is used as above.
void LoadBatchFile(TJobListModel& jobs, const QString& path, TAddedJobsInfo* feed = nullptr);
