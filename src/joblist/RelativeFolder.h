#pragma once

#include <QString>
#include <optional>

// Where below an added folder a job's input lay ("a/b" for FOLDER/a/b/clip.mov), and the folder
// its output goes to: the same place below the output folder.

// The relative folder with single '/' between its parts, "." parts dropped and no '/' at either
// end (empty for the folder itself). Nothing for one that could lead out of the folder it is
// taken in: an absolute path or one with a ".." part (a hand-edited batch list may hold either).
std::optional<QString> CleanRelativeFolder(const QString& relative);

// The folder a job writes into: the output folder, or the job's relative folder below it when
// CleanRelativeFolder keeps one. A refused relative folder is logged and leaves the output folder.
QString JobOutputFolder(const QString& outputFolder, const QString& relative);
