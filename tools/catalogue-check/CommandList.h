#pragma once

#include "CheckJobs.h"

#include <QString>
#include <QStringList>
#include <vector>

// The encoder command of every profile job, for each clip the checker converts it with, at fixed
// placeholder paths: a record of what the encoder is given, compared without running it.
struct TRecordedCommand {
    QString Key;     // the job's title and the clip
    QString Command; // as a shell shows it
};

// The commands the conversion gives the encoder for the jobs: the video clip for every job, the
// audio clip too for an audio job, as the converting check does.
std::vector<TRecordedCommand> JobCommands(const std::vector<TCheckJob>& jobs);

// The text of a command file: for each command a line with its key and an indented line with the
// command.
QString CommandFileText(const std::vector<TRecordedCommand>& commands);

// The commands of a command file's text.
std::vector<TRecordedCommand> ReadCommandFile(const QString& text);

// Each difference between the recorded commands and the present ones, in words; empty when they
// are the same.
QStringList CommandDifferences(const std::vector<TRecordedCommand>& recorded,
                               const std::vector<TRecordedCommand>& present);

// --commands FILE: compares the jobs' commands with the file, prints each difference and
// "commands unchanged: N of M"; 0 when all are unchanged, 1 otherwise, 2 when the file cannot be
// read. --record-commands FILE writes the file instead.
int CheckCommandFile(const std::vector<TCheckJob>& jobs, const QString& path);
int RecordCommandFile(const std::vector<TCheckJob>& jobs, const QString& path);
