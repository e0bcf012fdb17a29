/*
 * Runs the folder watch from its start to the signal that ends it. TreeWatch reports a settled
 * file to Convert, which adds a job to jobs_ and starts the scheduler; status changes in the list
 * come back to OnStatesChanged, which records the result in state_. running_ and busyPaths_ hold
 * the jobs not yet ended and must change together, because Wanted uses them to keep a file from
 * being taken twice. Run must open the state, connect the signals and only then start the tree.
 * Stop begins the shutdown, and the event loop quits once no worker is left.
 */
#include "WatchFolder.h"

#include "JobLogFiles.h"
#include "TreeWatch.h"

#include "catalogue/VideoSettings.h"
#include "joblist/JobListModel.h"
#include "joblist/OptionValues.h"
#include "joblist/RelativeFolder.h"
#include "joblist/Scheduler.h"
#include "platform/SignalWatcher.h"
#include "support/FileLock.h"
#include "support/XmlLanguage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// A full look at the tree this often, for file systems that send no events.
constexpr int kRescanMs = 60 * 1000;

// The added slash keeps /a/bc from counting as inside /a/b; the folder itself counts as inside.
bool IsInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// The path with every link resolved, also when its last parts do not exist yet.
QString ResolvedPath(const QString& path) {
    QString existing = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    // Walks up to the nearest existing folder: for /link/out/new with only /link there, missing
    // becomes out, new and is joined to the target of /link.
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/")) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).absolutePath();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    for (const QString& part : missing) {
        resolved = QDir(resolved).filePath(part);
    }
    return QDir::cleanPath(resolved);
}

} // namespace

WatchFolder::WatchFolder(TWatchSetup setup, const TVideoSettings& settings, SignalWatcher& watcher,
                         std::FILE* messages)
    : setup_(std::move(setup)), settings_(settings), signals_(watcher), messages_(messages) {}

// The tree's filter reads jobs_ and the logs refer to it, so both go before the list too.
WatchFolder::~WatchFolder() {
    // Workers go before the list they report to.
    tree_.reset();
    scheduler_.reset();
    logs_.reset();
    jobs_.reset();
}

void WatchFolder::Tell(const QString& text) const {
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + text +
        '\n';
    std::fputs(line.toLocal8Bit().constData(), messages_);
    std::fflush(messages_);
}

QString WatchFolder::Relative(const QString& path) const {
    return QDir(root_).relativeFilePath(path);
}

QString WatchFolder::FoldersProblem(const QString& folder, const QString& outputFolder) {
    const QFileInfo info(folder);
    if (!info.isDir()) {
        return folder + (info.exists() ? QStringLiteral(": not a folder")
                                       : QStringLiteral(": no such folder"));
    }
    // Compared with every link resolved: outputs inside the watched tree would be taken again.
    const QString root = info.canonicalFilePath();
    // The watched folder itself is refused as output folder too; a watched folder below the output
    // folder is allowed, and Wanted sorts out the outputs there.
    if (IsInside(ResolvedPath(outputFolder), root)) {
        return QStringLiteral("the output folder %1 lies inside the watched folder %2")
            .arg(outputFolder, root);
    }
    return {};
}

QString WatchFolder::Open() {
    if (const QString problem = FoldersProblem(setup_.Folder, setup_.OutputFolder);
        !problem.isEmpty()) {
        return problem;
    }
    // The canonical path gives the same state file and lock whichever link the folder was named
    // by.
    root_ = QFileInfo(setup_.Folder).canonicalFilePath();
    state_ = std::make_unique<TWatchState>(TWatchState::FileFor(root_, setup_.StateFolder));
    // One watch per folder: two would convert each file twice and overwrite each other's state.
    QDir().mkpath(setup_.StateFolder);
    const QString lockFile = state_->File() + QStringLiteral(".lock");
    lock_ = std::make_unique<TFileLock>(lockFile, 0);
    if (!lock_->Locked()) {
        return QStringLiteral("%1 is watched already by another run (lock file %2)")
            .arg(root_, lockFile);
    }
    // Read only once the lock is held, so no other watch changes the state meanwhile; an empty
    // text means success.
    return state_->Load();
}

bool WatchFolder::Wanted(const QString& path, const TFileStamp& stamp) const {
    // busyPaths_ covers the time from settling to the job's end, before state_ knows the file.
    if (stopping_ || busyPaths_.contains(path) || state_->Done(path, stamp) ||
        state_->IsOutput(path)) {
        return false;
    }
    // A running job's unfinished output, should its folder lie in the watched tree.
    const QString folder = QFileInfo(path).absolutePath();
    for (auto job = running_.constBegin(); job != running_.constEnd(); ++job) {
        const TTreeViewRecord* record = jobs_->Record(job.key());
        if (record != nullptr && JobOutputFolder(QFileInfo(setup_.OutputFolder).absoluteFilePath(),
                                                 record->RelativeFolder) == folder) {
            // This refuses every file in that folder for now; a rescan asks again after the job
            // has ended.
            return false;
        }
    }
    return true;
}

// Returns 1 when the watch cannot open, else 128 plus the signal number, so SIGTERM (15) gives
// 143.
int WatchFolder::Run() {
    if (const QString problem = Open(); !problem.isEmpty()) {
        std::fprintf(stderr, "quorell-cli: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    jobs_ = std::make_unique<TJobListModel>(XMLLanguage());
    const QString output = QFileInfo(setup_.OutputFolder).absoluteFilePath();
    // The scheduler calls this to get a setup; an empty one is passed on unchanged.
    scheduler_ = std::make_unique<TScheduler>(*jobs_, [this, output] {
        std::optional<TConversionSetup> setup = TakeConversionSetup(settings_, output);
        if (setup) {
            setup->Choices.CopyStreams = setup_.CopyStreams;
            setup->Choices.TargetBytes = setup_.TargetBytes;
        }
        return setup;
    });
    scheduler_->SetEncoder(setup_.Encoder);
    logs_ = std::make_unique<JobLogFiles>(*jobs_, setup_.LogFolder);
    connect(jobs_.get(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // Qt sends an empty role list when all roles may have changed.
                if (roles.isEmpty() || roles.contains(TJobListModel::StatusRole)) {
                    OnStatesChanged(first.row(), last.row());
                }
            });
    connect(scheduler_.get(), &TScheduler::JobStarted, this, [this](TJobHandle job) {
        if (const auto found = running_.constFind(job); found != running_.constEnd()) {
            Tell(QStringLiteral("start %1").arg(Relative(found->Path)));
        }
    });
    connect(scheduler_.get(), &TScheduler::PriorityRefused, this,
            [this](TJobHandle, const QString& text) { Tell(text); });
    // During a stop this is where the end of the last worker is noticed and the event loop left.
    connect(scheduler_.get(), &TScheduler::OutputPanelEnabled, this, [this](bool enabled) {
        if (enabled && stopping_ && scheduler_->WorkerCount() == 0) {
            QCoreApplication::quit();
        }
    });
    tree_ = std::make_unique<TreeWatch>(
        root_, qint64(setup_.SettleSeconds) * 1000,
        [this](const QString& path, const TFileStamp& stamp) { return Wanted(path, stamp); });
    connect(tree_.get(), &TreeWatch::Appeared, this,
            [this](const QString& path) { Tell(QStringLiteral("found %1").arg(Relative(path))); });
    connect(tree_.get(), &TreeWatch::Settled, this, &WatchFolder::Convert);
    connect(&signals_, &SignalWatcher::Signalled, this, &WatchFolder::Stop);
    connect(tree_.get(), &TreeWatch::Refused, this, [this](const QString& path) {
        Tell(QStringLiteral("refused %1: the file name is not valid in this system's encoding")
                 .arg(path));
    });

    const TVideoFormat& format = *settings_.CurrentFormat;
    Tell(QStringLiteral("watching %1 into %2 as %3, profile %4; files are taken %5 s after they "
                        "stop growing; state in %6")
             .arg(root_, output, format.GetDisplayName().trimmed(), format.SelectedProfile->Name,
                  QString::number(setup_.SettleSeconds), state_->File()));
    // The first scan runs inside Start, so all connections must exist by now, and the count below
    // already includes its files.
    tree_->Start(kRescanMs);
    Tell(QStringLiteral("ready: %1 waiting").arg(tree_->WaitingCount()));
    // A quit before exec is lost, so a signal that came during the setup must skip the loop.
    if (!signals_.Requested()) {
        QCoreApplication::exec();
    }
    // Needed when the loop was skipped; after a stop by signal it returns at once.
    Stop();
    logs_->WriteEnded();
    Tell(QStringLiteral("stopped"));
    return 128 + signals_.SignalNumber();
}

void WatchFolder::Convert(const QString& path, const TFileStamp& stamp) {
    // Must come before the new row is added: with no entry in running_ yet, that row would look
    // ended and be removed.
    Prune();
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = path;
    const QString subfolder = QFileInfo(Relative(path)).path();
    // The output goes to the same place below the output folder.
    record->RelativeFolder = subfolder == QStringLiteral(".") ? QString() : subfolder;
    const TJobHandle job = jobs_->AddRecordToList(std::move(record));
    // Entered before StartOrJoin, because the JobStarted handler looks the job up here.
    running_.insert(job, TJob{path, stamp});
    busyPaths_.insert(path);
    Tell(QStringLiteral("settled %1").arg(Relative(path)));
    if (const QString why = scheduler_->StartOrJoin(); !why.isEmpty()) {
        Tell(QStringLiteral("cannot start %1: %2").arg(Relative(path), why));
    }
}

void WatchFolder::OnStatesChanged(int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row) {
        const TJobHandle job = jobs_->HandleAt(row);
        const auto found = running_.constFind(job);
        // Jobs leave running_ at their end, so a later change to the same row is not reported
        // twice.
        if (found == running_.constEnd()) {
            continue;
        }
        const TJob ended = *found;
        const TTreeViewRecord* record = jobs_->Record(job);
        QString problem;
        switch (jobs_->StatusAt(row)) {
        case TJobState::Done:
            Tell(
                QStringLiteral("converted %1 -> %2").arg(Relative(ended.Path), record->OutputFile));
            // The stamp is the one the file settled with, so a change made during the conversion
            // is not recorded as done.
            problem = state_->Record(ended.Path, ended.Stamp, TWatchState::TResult::Converted,
                                     record->OutputFile);
            break;
        case TJobState::Failed:
            Tell(QStringLiteral("failed %1: %2")
                     .arg(Relative(ended.Path), record->Error.simplified()));
            problem = state_->Record(ended.Path, ended.Stamp, TWatchState::TResult::Failed);
            break;
        case TJobState::Terminated:
            // Nothing is recorded, so the stop does not mark the file as converted.
            Tell(QStringLiteral("stopped %1").arg(Relative(ended.Path)));
            break;
        default:
            continue;
        }
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "quorell-cli: %s\n", problem.toLocal8Bit().constData());
        }
        running_.remove(job);
        busyPaths_.remove(ended.Path);
    }
}

void WatchFolder::Prune() {
    // The logs are built on the list, so they are written before its rows go.
    logs_->WriteEnded();
    QList<int> ended;
    for (int row = 0; row < jobs_->Count(); ++row) {
        const TJobHandle job = jobs_->HandleAt(row);
        if (!running_.contains(job) && !scheduler_->HasWorker(job)) {
            ended << row;
        }
    }
    if (!ended.isEmpty()) {
        // The rows were collected first, because removing inside the loop would shift the later
        // ones.
        jobs_->RemoveSelected(ended, [](const QString&) { return true; });
    }
}

void WatchFolder::Stop() {
    if (stopping_) {
        return;
    }
    // Set first: from here on Wanted refuses files and the OutputPanelEnabled handler may quit.
    stopping_ = true;
    tree_->Stop();
    scheduler_->TerminateAllQuiet();
    // With no worker running there is no end to wait for, so the loop is left here.
    if (scheduler_->WorkerCount() == 0) {
        QCoreApplication::quit();
    }
}
