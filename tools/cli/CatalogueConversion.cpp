/*
 * Carries out one command-line run, from its parsed arguments to its exit code. Preparation loads
 * the settings and the catalogue and settles the format, profile and folders; after that the run
 * lists the catalogue, watches a folder, or queues its inputs and then saves, estimates or
 * converts them. Steps return 0 to go on and an exit code to stop, so their order in Run is the
 * order of their dependencies. A signal is noticed in two ways: long work is stopped by a
 * callback, and the code between steps asks the watcher.
 */
#include "CatalogueConversion.h"

#include "CatalogueChoice.h"
#include "JobLogFiles.h"
#include "LiveProgress.h"
#include "OutputEstimates.h"
#include "PrintedPath.h"
#include "RawConversion.h"
#include "WatchFolder.h"

#include "catalogue/VideoSettings.h"
#include "engine/MediaQueries.h"
#include "joblist/AddedJobs.h"
#include "joblist/BatchFiles.h"
#include "joblist/JobListModel.h"
#include "joblist/OptionValues.h"
#include "joblist/Scheduler.h"
#include "platform/SignalWatcher.h"
#include "settings/Registry.h"
#include "settings/RegistryFile.h"
#include "settings/Settings.h"
#include "startup/CoreStartup.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/WholeFile.h"
#include "support/XmlLanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

// Returns 1 so that a caller can end with "return Fail(...)". Callers that ignore the result use
// it as a plain message and carry on.
int Fail(const QString& text) {
    std::fprintf(stderr, "quorell-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    return 1;
}

// A command line that names something the catalogue or the settings file does not have.
int UsageFail(const QString& text) {
    // Same message, but exit code 2 lets a script tell a wrong request from a run that failed.
    Fail(text);
    return 2;
}

// True when the folder's free space exceeds the inputs' total size so far that no output made of
// them can fill it (uncompressed pictures of a compressed input take some hundred times its size).
bool PlentifulRoomFor(const QStringList& inputs, const QString& folder) {
    // The free space is divided, not the total multiplied, which keeps the sum from overflowing.
    // With 500 GB free, inputs of up to 500 MB together count as plentiful. An unknown free space
    // gives false, so the caller then takes the careful way.
    constexpr int64_t kLargestGrowth = 1000;
    const std::optional<int64_t> free = FreeBytesIn(folder);
    int64_t total = 0;
    for (const QString& input : inputs) {
        total += FileSizeOf(input);
    }
    return free && total <= *free / kLargestGrowth;
}

} // namespace

// With printOutput, stdout is kept for the paths of the finished files and messages move to
// stderr. messages_ is computed from arguments_, and members are initialised in the order of their
// declaration, so arguments_ has to be declared before it.
CatalogueConversion::CatalogueConversion(CliArguments arguments, SignalWatcher& watcher)
    : arguments_(std::move(arguments)), watcher_(watcher),
      messages_(arguments_.printOutput ? stderr : stdout) {
    connect(&watcher_, &SignalWatcher::Signalled, this, &CatalogueConversion::Interrupt);
}

CatalogueConversion::~CatalogueConversion() {
    // Workers go before the list they report to.
    scheduler_.reset();
    jobs_.reset();
}

// Before Convert makes the scheduler there is nothing to terminate here; the earlier steps see the
// signal through Requested or through their own hooks.
void CatalogueConversion::Interrupt() {
    if (scheduler_) {
        scheduler_->TerminateAllQuiet();
    }
}

// The shell's convention for a run ended by a signal: SIGINT, number 2, gives 130. Meaningful only
// once a signal has arrived.
int CatalogueConversion::InterruptedExit() const {
    return 128 + watcher_.SignalNumber();
}

int CatalogueConversion::Run() {
    // A code other than 0 is already the run's exit code, and its message has been printed where
    // one is due.
    if (const int failed = Prepare(); failed != 0) {
        return failed;
    }
    if (arguments_.mode == CliArguments::Mode::List) {
        std::fputs(CatalogueListing(*settings_).toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Leaves before QueueInputs: the watch gets its files from the folder and uses neither jobs_
    // nor scheduler_.
    if (arguments_.mode == CliArguments::Mode::Watch) {
        return Watch();
    }
    if (const int failed = QueueInputs(); failed != 0) {
        return failed;
    }
    if (watcher_.Requested()) {
        return InterruptedExit();
    }
    // Saving takes the place of converting: both ways out of this block come before the scheduler
    // exists.
    if (!arguments_.saveBatch.isEmpty()) {
        try {
            if (SaveBatch(*jobs_, arguments_.saveBatch) == TBatchResult::NotABatchName) {
                return Fail(arguments_.saveBatch +
                            QStringLiteral(": a batch list ends in .xml or .txt"));
            }
        } catch (const TError& error) {
            return Fail(error.Message());
        }
        std::fprintf(messages_, "%d jobs written to %s\n", jobs_->Count(),
                     arguments_.saveBatch.toLocal8Bit().constData());
        if (watcher_.Requested()) {
            return InterruptedExit();
        }
        // The list is written even when some inputs were refused; the exit code 1 then tells that
        // it is incomplete.
        return failedInputs_ == 0 ? 0 : 1;
    }
    if (arguments_.estimate) {
        return Estimate();
    }
    return Convert();
}

// The file is checked, read and parsed before the registry is pointed at its copy, so a bad file
// ends the run with the registry path unchanged. Prepare calls this ahead of StartCore, so that
// the path is set when the start-up runs.
int CatalogueConversion::UseSettingsFile() {
    const QString& file = arguments_.settingsFile;
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        return UsageFail(file + (info.exists()
                                     ? QStringLiteral(": the settings file cannot be read")
                                     : QStringLiteral(": no such settings file")));
    }
    QFile source(file);
    const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    // readAll returns whatever it got, so an empty or short result does not show a failure. The
    // device's error state covers both a failed open and a read that broke off.
    if (source.error() != QFileDevice::NoError) {
        return UsageFail(
            file +
            QStringLiteral(": the settings file cannot be read (%1)").arg(source.errorString()));
    }
    // Checked here, before anything converts: a run on many machines must not go on with the
    // defaults in place of the settings it was given.
    if (QString error; !TRegTree::Parse(bytes, &error)) {
        return UsageFail(file + QStringLiteral(": not a settings file (%1)").arg(error));
    }
    // A private copy: the run may store values, and several runs may share one file; the file
    // given stays as it is.
    settingsCopy_ = std::make_unique<QTemporaryDir>();
    // The folder is deleted together with its QTemporaryDir, so the member has to live as long as
    // the registry uses this path.
    settingsCopyPath_ = settingsCopy_->filePath(QStringLiteral("registry.reg"));
    // The folder is tested first, so nothing is written when it could not be made.
    // ReplaceFileWhole reports success with an empty text.
    if (!settingsCopy_->isValid() || !ReplaceFileWhole(settingsCopyPath_, bytes).isEmpty()) {
        return Fail(file + QStringLiteral(": the settings file cannot be copied"));
    }
    Registry().SetFilePath(settingsCopyPath_);
    return 0;
}

// The test for an empty path is needed: replacing an empty text would insert the file name between
// the characters of the message.
QString CatalogueConversion::Shown(QString problem) const {
    // The private copy goes at the end of the run: the user knows the file by the name given.
    if (!settingsCopyPath_.isEmpty()) {
        problem.replace(settingsCopyPath_, arguments_.settingsFile);
    }
    return problem;
}

int CatalogueConversion::Prepare() {
    if (!arguments_.settingsFile.isEmpty()) {
        if (const int failed = UseSettingsFile(); failed != 0) {
            return failed;
        }
    }
    TStartupOptions startup;
    // Options given as they are need no catalogue: the start is the shorter for it.
    startup.Catalogue = arguments_.mode != CliArguments::Mode::Raw;
    try {
        // The callback is asked during the start-up and answers false once a signal has arrived. A
        // start-up given up that way yields an empty core_, which is treated below as an
        // interruption and not as an error.
        core_ = StartCore(startup, [this](TStartupStep /*step*/) { return !watcher_.Requested(); });
    } catch (const std::exception& error) {
        return Fail(ExceptionMessage(error));
    }
    if (!core_) {
        return InterruptedExit();
    }
    // These problems are reported but do not stop the run or change its exit code.
    for (const QString& problem : core_->Problems) {
        Fail(Shown(problem));
    }
    // Borrowed from core_, which owns the settings, so settings_ must not be used after core_ is
    // gone.
    settings_ = core_->Settings.get();
    // A listing stops here, so it works without an encoder or an output folder, both of which are
    // checked in ChooseOutput.
    if (arguments_.mode == CliArguments::Mode::List) {
        return 0;
    }
    if (arguments_.mode != CliArguments::Mode::Raw) {
        if (const int failed = ChooseFormatAndProfile(); failed != 0) {
            return failed;
        }
    }
    return ChooseOutput();
}

int CatalogueConversion::ChooseFormatAndProfile() {
    if (QString error = ChooseFormat(*settings_, arguments_.format); !error.isEmpty()) {
        return UsageFail(error);
    }
    // ChooseFormat returns an empty text only after setting CurrentFormat, so the pointer can be
    // followed here.
    TVideoFormat& format = *settings_->CurrentFormat;
    if (!arguments_.profile.isEmpty()) {
        if (QString error = ChooseProfile(format, arguments_.profile); !error.isEmpty()) {
            return UsageFail(error);
        }
    }
    // A profile named on the command line wins, then one already selected in the settings, then
    // the format's default.
    if (format.SelectedProfile == nullptr) {
        format.SelectedProfile = format.DefaultProfile;
    }
    if (format.SelectedProfile == nullptr) {
        return Fail(format.GetDisplayName().trimmed() + QStringLiteral(" has no profile"));
    }
    // Applied after the profile is settled, because the items are stored in its options. They go
    // in the order given, so the last of two items for one option stays.
    for (const QString& set : arguments_.sets) {
        if (QString error = ApplyOptionItem(*settings_, *format.SelectedProfile, set);
            !error.isEmpty()) {
            return UsageFail(error);
        }
    }
    return 0;
}

int CatalogueConversion::ChooseOutput() {
    if (!core_->EncoderFound) {
        return Fail(QStringLiteral("the encoder is missing: ") + core_->Encoder);
    }
    // A folder from the command line is made absolute against the current directory; without one
    // the stored setting is used.
    outputFolder_ = arguments_.outputFolder.isEmpty()
                        ? ReadOutputFolderSetting()
                        : QFileInfo(arguments_.outputFolder).absoluteFilePath();
    // The output folder is read after the start-up; a problem with it is told as well.
    for (const QString& problem : SettingsProblems()) {
        // Prepare has already printed the start-up's problems, so only the new ones are told here.
        if (!core_->Problems.contains(problem)) {
            Fail(Shown(problem));
        }
    }
    if (arguments_.mode == CliArguments::Mode::Watch) {
        // Checked before the output folder is made: it must not appear inside the watched tree.
        if (const QString problem =
                WatchFolder::FoldersProblem(arguments_.watchFolder, outputFolder_);
            !problem.isEmpty()) {
            return Fail(problem);
        }
    }
    // Saving a batch list or estimating puts nothing in the output folder, so neither it nor the
    // log folder is created for those runs.
    if (arguments_.saveBatch.isEmpty() && !arguments_.estimate) {
        ForceFolder(outputFolder_);
        // The result of ForceFolder is not looked at; this check, made after it, decides whether
        // the folder exists and can be written to.
        const QFileInfo output(outputFolder_);
        if (!output.isDir() || !output.isWritable()) {
            return Fail(QStringLiteral("cannot write to the output folder: ") + outputFolder_);
        }
        if (!arguments_.logDir.isEmpty()) {
            logFolder_ = QFileInfo(arguments_.logDir).absoluteFilePath();
            if (const QString problem = JobLogFiles::PrepareFolder(logFolder_);
                !problem.isEmpty()) {
                return Fail(problem);
            }
        }
    }
    if (arguments_.threads) {
        SetConverterThreads(*arguments_.threads);
    } else if (arguments_.mode == CliArguments::Mode::Raw) {
        // Raw options run one job at a time unless a number is given; in the other modes the
        // stored number stays in force.
        SetConverterThreads(1);
    }
    if (arguments_.priority) {
        SetConverterPriority(*arguments_.priority);
    }
    return watcher_.Requested() ? InterruptedExit() : 0;
}

// Fills the job list from the named files and then from the batch lists. An input that cannot be
// used is reported and counted in failedInputs_ while the others go on; the count later makes the
// exit code 1 even if the rest succeeds.
int CatalogueConversion::QueueInputs() {
    jobs_ = std::make_unique<TJobListModel>(XMLLanguage());
    for (const QString& name : arguments_.unreadableNames) {
        Fail(name + QStringLiteral(": the file name is not valid in this system's encoding"));
        ++failedInputs_;
    }
    QStringList readable;
    for (const QString& file : arguments_.files) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable()) {
            Fail(file + (info.exists() ? QStringLiteral(": cannot be read")
                                       : QStringLiteral(": no such file")));
            ++failedInputs_;
            continue;
        }
        readable << info.absoluteFilePath();
    }
    if (watcher_.Requested()) {
        return InterruptedExit();
    }
    // The media information is read several files at a time, as the window does; a job whose
    // information was read here does not ask for it again when it converts. A batch list, the
    // copying of streams that fit and the size estimates need it before the conversion; without
    // them each job reads its input's duration and streams from its conversion's own output.
    // The free-space check needs the estimates only when the output folder has less room than
    // even an uncompressed output of the inputs would take.
    const bool copies = arguments_.mode != CliArguments::Mode::Raw && !arguments_.noCopy;
    // With force there is no space check, so the room does not matter; otherwise ample room alone
    // makes the check's estimates unnecessary.
    const bool checksSpace = !arguments_.force && !PlentifulRoomFor(readable, outputFolder_);
    if (!copies && !checksSpace && !arguments_.estimate && arguments_.saveBatch.isEmpty()) {
        for (const QString& file : readable) {
            jobs_->AddRecordToList(AddedJobRecord(*jobs_, {file, false, {}}));
        }
    } else {
        TMediaQueries queries(core_->Encoder, readable);
        // The hook's callback refers to queries. Being declared after it, the hook is destroyed
        // first and cannot outlive what it cancels.
        const SignalWatcher::Hook stop(watcher_, [&queries] { queries.Cancel(); });
        queries.Run([this](TMediaQueries::TResult&& result) {
            jobs_->AddRecordToList(AddedJobRecord(*jobs_, result));
        });
    }
    if (watcher_.Requested()) {
        return InterruptedExit();
    }
    for (const QString& batch : arguments_.batches) {
        if (watcher_.Requested()) {
            return InterruptedExit();
        }
        try {
            QString problem;
            // A corrupt list costs just that list, as does an error thrown while loading; a name
            // with the wrong ending stops the whole run.
            switch (LoadBatch(*jobs_, batch, &problem)) {
            case TBatchResult::Done:
                break;
            case TBatchResult::Corrupt:
                Fail(WrongBatchText(jobs_->Language(), batch, problem));
                ++failedInputs_;
                break;
            case TBatchResult::NotABatchName:
                return Fail(batch + QStringLiteral(": a batch list ends in .xml or .txt"));
            }
        } catch (const TError& error) {
            Fail(error.Message());
            ++failedInputs_;
        }
    }
    // Reached also when every input was refused, so a run without a single job ends with 1 instead
    // of reporting success.
    if (jobs_->Count() == 0) {
        return Fail(QStringLiteral("nothing to convert"));
    }
    return 0;
}

// Empty when there is no format to convert to, which callers must check. Both the estimates and
// the scheduler get their setup here, so sizes are estimated with the same choices the conversion
// uses.
std::optional<TConversionSetup> CatalogueConversion::Setup() const {
    if (arguments_.mode == CliArguments::Mode::Raw) {
        return RawConversionSetup(arguments_, outputFolder_);
    }
    std::optional<TConversionSetup> setup = TakeConversionSetup(*settings_, outputFolder_);
    if (setup) {
        // The command line decides these two, whatever TakeConversionSetup put there.
        setup->Choices.CopyStreams = !arguments_.noCopy;
        setup->Choices.TargetBytes = arguments_.targetBytes;
    }
    return setup;
}

int CatalogueConversion::Estimate() {
    const std::optional<TConversionSetup> setup = Setup();
    if (!setup) {
        return Fail(QStringLiteral("no output format to convert to"));
    }
    OutputEstimates estimates(*jobs_, *setup, core_->Encoder);
    const SignalWatcher::Hook stop(watcher_, [&estimates] { estimates.Stop(); });
    // The function answers for each job whether a sample may be encoded to find its size. Here the
    // answer is yes throughout, since the sizes are what the user asked for.
    const std::vector<TFileEstimate> files =
        estimates.Run([](const TJobRequest& /*request*/) { return true; });
    // Asked before printing, so an interrupted run shows no total made from part of the files.
    if (watcher_.Requested()) {
        return InterruptedExit();
    }
    for (const TFileEstimate& file : files) {
        std::fprintf(messages_, "%s\n", EstimateLine(file).toLocal8Bit().constData());
    }
    std::fprintf(messages_, "%s\n", TotalLine(TotalOf(files)).toLocal8Bit().constData());
    std::fflush(messages_);
    return failedInputs_ == 0 ? 0 : 1;
}

// Returns the text of the problem, or an empty text when there is none. That includes an unknown
// free space or a missing setup: there is nothing to compare, and Convert goes on.
QString CatalogueConversion::FreeSpaceProblem() {
    const std::optional<TConversionSetup> setup = Setup();
    const std::optional<int64_t> free = FreeBytesIn(outputFolder_);
    if (!setup || !free) {
        return {};
    }
    OutputEstimates estimates(*jobs_, *setup, core_->Encoder);
    const SignalWatcher::Hook stop(watcher_, [&estimates] { estimates.Stop(); });
    // The known sizes first; the sample encodes only when the space is not plentiful.
    const TEstimateTotal known = TotalOf(estimates.Run([](const TJobRequest&) { return false; }));
    constexpr int64_t kPlentiful = 10;
    // A sample is worth its time when the known sizes plus ten times this input would pass the
    // free space. With 100 GB free and 60 GB known, an input of 5 GB makes 110 and is sampled; one
    // of 3 GB makes 90 and is not.
    const auto wanted = [&known, &free](const TJobRequest& request) {
        return known.Bytes + kPlentiful * FileSizeOf(request.InputFile) > *free;
    };
    const TEstimateTotal total = TotalOf(estimates.Run(wanted));
    // The leading colons pick the free function; without them the name would mean this method.
    return ::FreeSpaceProblem(total, free, outputFolder_);
}

int CatalogueConversion::Convert() {
    if (!arguments_.force) {
        if (const QString problem = FreeSpaceProblem(); !problem.isEmpty()) {
            return Fail(problem);
        }
        if (watcher_.Requested()) {
            return InterruptedExit();
        }
    }
    // The scheduler gets a function and not a finished setup, so it can ask for the current one
    // when it needs it.
    scheduler_ = std::make_unique<TScheduler>(*jobs_, [this] { return Setup(); });
    scheduler_->SetEncoder(core_->Encoder);
    connect(scheduler_.get(), &TScheduler::PriorityRefused, this,
            [](TJobHandle, const QString& text) { Fail(text); });
    // Progress and logs are attached to the job list before ConvertAll, so they are in place when
    // the first job starts.
    LiveProgress progress(*jobs_, messages_);
    JobLogFiles logs(*jobs_, logFolder_);
    bool finished = false;
    // The panel being enabled is not enough: the run is over when no worker is left either. This
    // can happen inside ConvertAll, before the event loop runs, and quit has no effect then; the
    // flag remembers it.
    connect(scheduler_.get(), &TScheduler::OutputPanelEnabled, this,
            [this, &finished](bool enabled) {
                if (enabled && scheduler_->WorkerCount() == 0) {
                    finished = true;
                    QCoreApplication::quit();
                }
            });
    QString target;
    if (arguments_.mode == CliArguments::Mode::Raw) {
        target = QStringLiteral("%1 with the options \"%2\"")
                     .arg(arguments_.extension, arguments_.rawOptions);
    } else {
        const TVideoFormat& format = *settings_->CurrentFormat;
        target = QStringLiteral("%1, profile %2")
                     .arg(format.GetDisplayName().trimmed(), format.SelectedProfile->Name);
    }
    std::fprintf(messages_, "Converting %d jobs to %s, into %s (%d at a time)\n", jobs_->Count(),
                 target.toLocal8Bit().constData(), outputFolder_.toLocal8Bit().constData(),
                 ConverterThreads());
    std::fflush(messages_);
    // A signal up to this point found no job to terminate, so it has to be caught here or the jobs
    // would start after it.
    if (watcher_.Requested()) {
        return InterruptedExit();
    }
    if (!scheduler_->ConvertAll()) {
        return Fail(QStringLiteral("no output format to convert to"));
    }
    // Entering the loop after the end was already signalled would wait for a quit that has come
    // and gone.
    if (!finished) {
        QCoreApplication::exec();
    }
    // The progress display is cleared first, so that the failure reports and the summary do not
    // run into it. logsWritten_ is taken after the logs are written because Summary needs it for
    // the exit code.
    progress.Clear();
    logs.WriteEnded();
    logs.ReportFailures(stderr);
    logsWritten_ = logs.AllWritten();
    return Summary();
}

int CatalogueConversion::Watch() {
    TWatchSetup setup;
    setup.Folder = arguments_.watchFolder;
    setup.OutputFolder = outputFolder_;
    setup.LogFolder = logFolder_;
    setup.Encoder = core_->Encoder;
    setup.SettleSeconds = arguments_.settleSeconds;
    setup.CopyStreams = !arguments_.noCopy;
    setup.TargetBytes = arguments_.targetBytes;
    // Beside the user's settings, also when a settings file is given for the run: that file is
    // only read, and may serve several watches.
    setup.StateFolder = QFileInfo(DefaultRegistryFilePath()).absolutePath();
    // The watcher is handed over because Interrupt finds no scheduler_ in this mode; stopping is
    // up to the watch itself.
    WatchFolder watch(std::move(setup), *settings_, watcher_, messages_);
    return watch.Run();
}

// Counts the jobs by their final state, prints the totals and any requested paths, and derives the
// exit code.
int CatalogueConversion::Summary() const {
    int ok = 0;
    int failed = 0;
    int terminated = 0;
    for (int row = 0; row < jobs_->Count(); ++row) {
        switch (jobs_->StatusAt(row)) {
        case TJobState::Done:
            ++ok;
            break;
        case TJobState::Failed:
            ++failed;
            break;
        case TJobState::Terminated:
            ++terminated;
            break;
        default:
            break;
        }
    }
    // Whatever did not end in one of the three states was not converted. With five jobs, three
    // done and one failed, one is left over; two refused inputs, which are not in the list, raise
    // the printed failures from 1 to 3.
    const int notRun = jobs_->Count() - ok - failed - terminated;
    std::fprintf(messages_, "%d converted, %d failed, %d terminated, %d not converted\n", ok,
                 failed + failedInputs_, terminated, notRun);
    std::fflush(messages_);
    if (arguments_.printOutput) {
        for (int row = 0; row < jobs_->Count(); ++row) {
            if (jobs_->StatusAt(row) == TJobState::Done) {
                // encodeName gives the bytes the file system uses, so another program can open the
                // path as printed.
                const QByteArray line = PrintedOutputPath(
                    QFile::encodeName(jobs_->RecordAt(row)->OutputFile), arguments_.print0);
                // Written by its length, so a zero byte in the line does not cut it short as it
                // would with a %s format.
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            }
        }
        std::fflush(stdout);
    }
    // A signal outranks the result: the exit code names it even if the jobs had finished. The
    // summary and the paths are printed before that.
    if (watcher_.Requested()) {
        return InterruptedExit();
    }
    // Success needs every job done, no refused input and the logs written; a single terminated job
    // already gives 1.
    return ok == jobs_->Count() && failedInputs_ == 0 && logsWritten_ ? 0 : 1;
}
