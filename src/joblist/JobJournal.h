#pragma once

#include "joblist/JobState.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TJobListModel;

// The job list kept on disk, so that it survives a crash or the end of the session: the journal.
// It is an XML batch list whose rows carry attributes of our own besides the seventeen: "State"
// (the job's state by name, whatever the language), "OutputFile" (the file a converted job wrote)
// and "Unfinished" (the unfinished output a worker was writing). Readers of batch lists pass these
// by.

// "Queue.xml" in the per-user data folder ($XDG_DATA_HOME/Quorell, ~/.local/share/Quorell when the
// variable is unset).
QString JobJournalPath();

// The journal's text for the list as it is now. Every record's Status takes its row's status text
// first, as when a batch list is saved.
QString JobJournalText(TJobListModel& jobs);

// The state a job saved in a journal comes back in: a job that was converting, paused or waiting
// for a worker is Ready again (nothing converts it any more); one that was being stopped is
// Terminated; every other state stays.
TJobState RestoredJobState(TJobState saved);

struct TJournalRestore {
    int Restored = 0; // rows added
    // When the journal could not be read: what was wrong with it, and the name it was set aside
    // under (empty when even the rename failed; the file then stays where it was).
    QString Problem;
    QString SetAsideAs;
};

// Appends the jobs of the journal at `path` to the list, in their order and in their restored
// states, converted jobs with their output file, failed ones with their error text. The files a
// job left unfinished are removed, but only files named as the engine names unfinished outputs
// (see UnfinishedFilesOf): a journal can never make the program delete another file. No journal:
// nothing happens. A journal that cannot be read (not text, broken XML, another root than "Data",
// a broken row) adds nothing and is renamed to "<path>.broken-YYYYMMDD-HHMMSS", so nothing is
// lost.
TJournalRestore RestoreJobJournal(TJobListModel& jobs, const QString& path);

// Writes the journal of a job list: after a change of the list (rows added, removed or moved, a
// job's state, information or unfinished output; progress alone is no change), at most WriteDelayMs
// later and once for a burst of changes, and by Close. Each write replaces the file whole (a new
// file beside it, synced, renamed over it), so a crash leaves the old journal or the new one. While
// `enabled` answers false (the setting), nothing is written. Runs on the list's thread.
class TJobJournal : public QObject {
    Q_OBJECT

public:
    using TEnabled = std::function<bool()>;
    static constexpr int WriteDelayMs = 1000;

    TJobJournal(TJobListModel& jobs, QString path, TEnabled enabled, QObject* parent = nullptr);
    // Closes the journal (see Close).
    ~TJobJournal() override;
    TJobJournal(const TJobJournal&) = delete;
    TJobJournal& operator=(const TJobJournal&) = delete;

    const QString& Path() const { return m_path; }

    // Writes the list after the delay, as after a change (the list restored from it before the
    // journal watched it, for instance).
    void ScheduleWrite();
    // Writes now a change that waits for its write.
    void Flush();
    // The last write: the list as it is now, whether or not a change waits. Nothing is written
    // afterwards, so the list's changes while the program ends (jobs being stopped) do not reach
    // the journal. Called on every way out.
    void Close();

    // Why the last write failed, naming the file; empty when it succeeded.
    const QString& WriteProblem() const { return m_problem; }

signals:
    // The journal file was written.
    void Written();
    // A write after a change failed, for a reason other than the last failure's (not at Close,
    // when nobody can be told any more): the problem, naming the file.
    void WriteFailed(const QString& problem);

private:
    void Write();

    TJobListModel& m_jobs;
    QString m_path;
    TEnabled m_enabled;
    QTimer m_timer;
    bool m_closing = false;
    bool m_closed = false;
    QString m_problem;
};
