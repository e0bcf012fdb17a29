/*
 * Writes one log file per ended job and tells of the failed ones, driven by the job list's
 * signals. A status change marks the job as seen and, once it has ended, schedules WriteEnded,
 * which claims a free name and fills the file; log text that arrives later rewrites that same
 * file. The map from job to file is what keeps a job from getting two files, so WriteEnded may be
 * called repeatedly. With an empty folder only the marking of seen jobs goes on, which
 * ReportFailures needs.
 */
#include "JobLogFiles.h"

#include "joblist/JobListModel.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

namespace {

bool HasEnded(TJobState status) {
    return status == TJobState::Done || status == TJobState::Failed ||
           status == TJobState::Terminated;
}

// A job's error text on one line.
QString OneLine(const QString& text) {
    // Empty lines are dropped, so "a\n\nb" becomes "a / b".
    return WithLineFeeds(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(" / ");
}

// Claims are given up after this many names taken by others in between.
constexpr int kNameAttempts = 100;

} // namespace

// The job list is held by reference and has to outlive this object.
JobLogFiles::JobLogFiles(const TJobListModel& jobs, QString folder, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_folder(std::move(folder)) {
    connect(&jobs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // By Qt's convention an empty role list means that any role may have changed, so
                // it has to count as a status change.
                if (roles.isEmpty() || roles.contains(TJobListModel::StatusRole)) {
                    OnStatesChanged(first.row(), last.row());
                }
            });
    connect(&jobs, &TJobListModel::JobLogChanged, this, [this](TJobHandle job) {
        // Text that came after the end: the file follows.
        const auto file = m_files.constFind(job);
        // Before the job has a file there is nothing to do: WriteNew will write the whole text
        // collected by then.
        if (file != m_files.constEnd() && !WriteInto(job, *file)) {
            ++m_failedWrites;
        }
    });
}

QString JobLogFiles::PrepareFolder(const QString& folder) {
    ForceFolder(folder);
    if (!QFileInfo(folder).isDir()) {
        return QStringLiteral("cannot make the log folder: ") + folder;
    }
    // Tried, not guessed from the permission bits: a read-only file system says no here too.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quorell-XXXXXX")));
    // The probe file is removed again when the QTemporaryFile goes out of scope.
    if (!probe.open()) {
        return QStringLiteral("cannot write to the log folder: %1 (%2)")
            .arg(folder, probe.errorString());
    }
    return {};
}

void JobLogFiles::OnStatesChanged(int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row) {
        const TJobHandle job = m_jobs.HandleAt(row);
        if (job == 0) {
            continue;
        }
        // Marked before the folder is looked at, because ReportFailures goes by this set also when
        // no log files are written.
        m_seen.insert(job);
        if (!m_folder.isEmpty() && HasEnded(m_jobs.StatusAt(row)) && !m_files.contains(job)) {
            // Written once the change is over: the rest of the job's record (its output file)
            // is filled in after its state.
            if (!m_writeDue) {
                // One pending call serves all jobs that end before the event loop runs it, since
                // WriteEnded goes through the whole list.
                m_writeDue = true;
                QTimer::singleShot(0, this, &JobLogFiles::WriteEnded);
            }
        }
    }
}

void JobLogFiles::WriteEnded() {
    if (m_folder.isEmpty()) {
        return;
    }
    // Cleared before the writing, so a job that ends from now on can schedule a new call.
    m_writeDue = false;
    for (int row = 0; row < m_jobs.Count(); ++row) {
        const TJobHandle job = m_jobs.HandleAt(row);
        if (m_seen.contains(job) && HasEnded(m_jobs.StatusAt(row)) && !m_files.contains(job)) {
            WriteNew(job);
        }
    }
}

void JobLogFiles::WriteNew(TJobHandle job) {
    const TTreeViewRecord* record = m_jobs.Record(job);
    if (record == nullptr) {
        return;
    }
    // Only the last part of the input's path is used: "/a/clip.mkv" aims at clip.mkv.log in the
    // log folder. Inputs of the same name from different folders therefore compete for one name,
    // which the loop below sorts out.
    const QString base = QDir(m_folder).filePath(QFileInfo(record->Filename).fileName());
    QString problem;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString path = UniqueFileName(base, QStringLiteral(".log"));
        // Created only when the name is free, so a file that appeared meanwhile is never
        // replaced.
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim.close();
            // Recorded before the text is written: even when that write fails, the job keeps its
            // claimed name, and later log text tries the same file again.
            m_files.insert(job, path);
            if (!WriteInto(job, path)) {
                ++m_failedWrites;
            }
            return;
        }
        problem = claim.errorString();
        // If the path exists now, someone else took the name between the choice and the open, and
        // another try picks a new one.
        if (!QFileInfo::exists(path)) {
            break; // not a name taken meanwhile: the folder refuses
        }
    }
    ++m_failedWrites;
    std::fprintf(stderr, "quorell-cli: cannot write the log of %s into %s: %s\n",
                 record->Filename.toLocal8Bit().constData(), m_folder.toLocal8Bit().constData(),
                 problem.toLocal8Bit().constData());
}

// The file is made anew from the full log each time, not appended to, so the heading and text
// always match the job's present state.
bool JobLogFiles::WriteInto(TJobHandle job, const QString& path) {
    const TTreeViewRecord* record = m_jobs.Record(job);
    const TJobLog* log = m_jobs.JobLog(job);
    if (record == nullptr || log == nullptr) {
        return true; // the row is gone; its file stays as it was written
    }
    QString result;
    switch (m_jobs.JobStatus(job)) {
    case TJobState::Done:
        result = QStringLiteral("converted into ") + record->OutputFile;
        break;
    case TJobState::Failed:
        result = QStringLiteral("failed: ") + OneLine(record->Error);
        break;
    default:
        result = QStringLiteral("stopped");
        break;
    }
    // The three values go in with a single arg call, so a "%1" or "%2" inside a file name or the
    // log is left as it is and not taken for a placeholder.
    const QString text = QStringLiteral("Input: %1\nResult: %2\n\n%3")
                             .arg(record->Filename, result, WithLineFeeds(log->Text()));
    if (const QString reason = ReplaceFileWhole(path, text.toUtf8()); !reason.isEmpty()) {
        std::fprintf(stderr, "quorell-cli: cannot write %s: %s\n", path.toLocal8Bit().constData(),
                     reason.toLocal8Bit().constData());
        return false;
    }
    return true;
}

void JobLogFiles::ReportFailures(std::FILE* stream) const {
    for (int row = 0; row < m_jobs.Count(); ++row) {
        const TJobHandle job = m_jobs.HandleAt(row);
        if (!m_seen.contains(job) || m_jobs.StatusAt(row) != TJobState::Failed) {
            continue;
        }
        const TTreeViewRecord* record = m_jobs.RecordAt(row);
        QString text = QStringLiteral("quorell-cli: %1 failed: %2\n")
                           .arg(record->Filename, OneLine(record->Error));
        // A job whose file could not be claimed has no entry here, so its last lines are printed
        // even when a log folder was given.
        if (const QString file = FileOf(job); !file.isEmpty()) {
            text += QStringLiteral("  its log: ") + file + QLatin1Char('\n');
        } else if (const TJobLog* log = m_jobs.JobLog(job); log != nullptr && !log->IsEmpty()) {
            text += QStringLiteral("  the last lines of its log:\n");
            for (const QString& line : log->LastLines(FailureLines)) {
                text += QStringLiteral("    ") + line + QLatin1Char('\n');
            }
        }
        std::fputs(text.toLocal8Bit().constData(), stream);
    }
    std::fflush(stream);
}
