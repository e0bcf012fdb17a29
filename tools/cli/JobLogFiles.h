#pragma once

#include "joblist/TreeViewRecord.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdio>

class TJobListModel;

// The job logs of a run of the headless converter. With a log folder, each job's log is written
// there when the job ends (converted, failed or stopped), in a file named after its input that
// replaces no other file; more log text that comes after the end is added to that file. At the
// end of the run each failed job is told with its reason and, without a log folder, the last lines
// of its log.
class JobLogFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int FailureLines = 20;

    // The folder may be empty: no files then.
    JobLogFiles(const TJobListModel& jobs, QString folder, QObject* parent = nullptr);

    // Makes the folder when it is missing. Empty when files can be written in it, otherwise why
    // not, naming it.
    static QString PrepareFolder(const QString& folder);

    // Writes the log of every job of this run that has ended and has no file yet (for the end of
    // the run, so no job's end is missed).
    void WriteEnded();
    // The file a job's log went to; empty when none.
    QString FileOf(TJobHandle job) const { return m_files.value(job); }
    // Every log that was to be written was written.
    bool AllWritten() const { return m_failedWrites == 0; }
    // Tells each failed job of this run: its input, its reason, and its log file or the last
    // FailureLines lines of its log.
    void ReportFailures(std::FILE* stream) const;

private:
    void OnStatesChanged(int firstRow, int lastRow);
    // Claims a free name for the job's log and writes it.
    void WriteNew(TJobHandle job);
    // Writes the job's log with its heading into its file, replacing what the file held.
    bool WriteInto(TJobHandle job, const QString& path);

    const TJobListModel& m_jobs;
    const QString m_folder;
    // The jobs whose state changed in this run, and the file of each job's log.
    QSet<TJobHandle> m_seen;
    // A job ended whose log is still to be written.
    bool m_writeDue = false;
    QHash<TJobHandle, QString> m_files;
    int m_failedWrites = 0;
};
