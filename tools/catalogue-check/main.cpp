// quorell-catalogue-check: converts a reference clip with every profile of the shipped catalogue,
// through the program's start-up and its conversion workers, and checks each output with ffprobe.
// With --all-items it also converts once with every item of every option of each output
// container. With --copy each profile's output is converted again with stream copying on (see
// CopyCheck). It first checks the catalogue's structure; --lint stops there.

#include "CatalogueLint.h"
#include "CheckJobs.h"
#include "CheckRunner.h"
#include "CommandList.h"
#include "CopyCheck.h"
#include "MediaProbe.h"
#include "catalogue/VideoSettings.h"
#include "startup/CoreStartup.h"
#include "support/Error.h"
#include "support/FileUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#ifndef QUORELL_FFPROBE
// The build may supply its own value, which has to be a string literal because main wraps it in
// QStringLiteral; otherwise the bare program name without a folder is used.
#define QUORELL_FFPROBE "ffprobe"
#endif

namespace {

// The flush after each line lets progress show at once even when standard output goes to a file or
// pipe, where stdio would otherwise hold it back.
void Print(const QString& text) {
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Only reports; it does not stop the program. The 2 is for the caller to return from main, which
// keeps "could not run" apart from 1, the exit code for problems and failed checks found by main.
int Fail(const QString& message) {
    std::fprintf(stderr, "quorell-catalogue-check: %s\n", message.toLocal8Bit().constData());
    return 2;
}

QString Summary(int passed, int failed) {
    return QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed);
}

// Keeps the jobs whose title contains the filter, in their old order and ignoring case, so "mp4"
// also keeps "MP4". An empty filter keeps all of them. The list is taken by value so that kept
// jobs can be moved out of it.
std::vector<TCheckJob> Filtered(std::vector<TCheckJob> jobs, const QString& filter) {
    if (filter.isEmpty()) {
        return jobs;
    }
    std::vector<TCheckJob> kept;
    for (TCheckJob& job : jobs) {
        if (job.Title.contains(filter, Qt::CaseInsensitive)) {
            kept.push_back(std::move(job));
        }
    }
    return kept;
}

// Runs one set of jobs with the event loop on this thread, then hands the runner to `after`;
// returns {passed, failed}.
std::pair<int, int> Run(std::vector<TCheckJob> jobs, const TClip& video, const TClip& audio,
                        const TCheckSettings& settings,
                        const std::function<void(const CheckRunner&)>& after = {}) {
    if (jobs.empty()) {
        return {0, 0};
    }
    // The runner lives only inside this function, so whatever `after` needs from it must be read
    // during that call. That is why the copy check is passed in as a callback rather than run once
    // Run has returned.
    CheckRunner runner(std::move(jobs), video, audio, settings);
    QObject::connect(&runner, &CheckRunner::Finished, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    runner.Start();
    // Blocks here until the runner's Finished signal calls quit. The function can be called again
    // for a second set of jobs, as main does with --all-items.
    QCoreApplication::exec();
    if (after) {
        after(runner);
    }
    return {runner.Passed(), runner.Failed()};
}

TClip MakeClip(const QString& name, const QString& path, const QString& ffprobe) {
    const TMediaProbe probe = ProbeMedia(ffprobe, path);
    // A duration of 0 means unknown, and output durations are judged as a fraction of the input's:
    // for a 3 s clip, a tolerance of 0.05 allows 0.15 s either way. A clip without a duration
    // would leave nothing to compare with, so it is refused here.
    if (!probe.Readable || probe.Duration <= 0) {
        throw TError(
            QStringLiteral("Cannot read the reference clip %1: %2").arg(path, probe.Error));
    }
    return TClip{name, path, probe.Duration};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorell-catalogue-check"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts reference clips with every profile of the catalogue and checks the outputs."));
    parser.addHelpOption();
    const QCommandLineOption allItems(
        QStringLiteral("all-items"),
        QStringLiteral("Also convert once with every item of every option of each container."));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"),
                                        QStringLiteral("Conversions at a time (default 2)."),
                                        QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Check only the entries whose title contains the "
                                                 "text."),
                                  QStringLiteral("text"));
    const QCommandLineOption package(QStringLiteral("package"),
                                     QStringLiteral("Package file (default: the shipped one)."),
                                     QStringLiteral("file"));
    const QCommandLineOption custom(
        QStringLiteral("custom-formats"),
        QStringLiteral("User formats document to load too (default: none)."),
        QStringLiteral("file"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds one conversion may take (default "
                                                    "300)."),
                                     QStringLiteral("seconds"), QStringLiteral("300"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("Print the conversions with their options and "
                                                 "stop."));
    const QCommandLineOption lint(QStringLiteral("lint"),
                                  QStringLiteral("Check the catalogue's structure only; run no "
                                                 "encoder."));
    const QCommandLineOption commands(
        QStringLiteral("commands"),
        QStringLiteral("Compare every profile's encoder command with the file; run no encoder."),
        QStringLiteral("file"));
    const QCommandLineOption record(QStringLiteral("record-commands"),
                                    QStringLiteral("Write every profile's encoder command to the "
                                                   "file."),
                                    QStringLiteral("file"));
    const QCommandLineOption copy(
        QStringLiteral("copy"),
        QStringLiteral("Also convert every profile's output again copying the streams that fit, "
                       "and decide on a clip whose video no profile may copy."));
    parser.addOptions(
        {allItems, jobsOption, only, package, custom, timeout, list, lint, commands, record, copy});
    // Ends the process itself for --help or an unknown option, before the temporary folder or the
    // catalogue is touched.
    parser.process(app);

    // Holds the clips and the conversion outputs, and is deleted with them when main returns. It
    // is declared before the core so that it is destroyed after it.
    QTemporaryDir work;
    if (!work.isValid()) {
        return Fail(QStringLiteral("cannot create a temporary folder"));
    }
    // The catalogue as the program starts it, without the user's settings; the user's own formats
    // are not part of the check unless asked for.
    TStartupOptions startup;
    startup.UserSettings = false;
    startup.PackageFile = parser.value(package);
    startup.SkipBrokenCustomFormats = false;
    // Without --custom-formats the path points into the new temporary folder, where nothing has
    // written such a file, so no user formats come in.
    startup.CustomFormatsPath = parser.isSet(custom)
                                    ? parser.value(custom)
                                    : work.filePath(QStringLiteral("CustomFormats.xml"));
    std::unique_ptr<TCoreContext> core;
    try {
        core = StartCore(startup);
    } catch (const std::exception& error) {
        return Fail(ExceptionMessage(error));
    }
    for (const QString& problem : core->Problems) {
        // The result of Fail is dropped on purpose of the flow: start-up problems go to the error
        // output and the check carries on.
        Fail(problem);
    }
    // Refers to an object reached through `core`, which therefore has to stay alive until the last
    // use of `settings`.
    const TVideoSettings& settings = *core->Settings;

    // The problems are kept after printing because they also decide the exit code at the end: a
    // run whose conversions all pass still returns 1 when this list is not empty.
    const QStringList problems = LintCatalogue(settings);
    for (const QString& problem : problems) {
        Print(QStringLiteral("LINT ") + problem);
    }
    Print(QStringLiteral("%1 catalogue problems").arg(problems.size()));
    if (parser.isSet(lint)) {
        return problems.isEmpty() ? 0 : 1;
    }
    // Handled before the test for the encoder, so both options work on a machine without one. They
    // take every profile regardless of --only, and recording wins when both are given.
    if (parser.isSet(commands) || parser.isSet(record)) {
        return parser.isSet(record)
                   ? RecordCommandFile(ProfileJobs(settings), parser.value(record))
                   : CheckCommandFile(ProfileJobs(settings), parser.value(commands));
    }
    if (!core->EncoderFound) {
        return Fail(QStringLiteral("the encoder is missing: ") + core->Encoder);
    }

    TCheckSettings check;
    check.Encoder = core->Encoder;
    check.Ffprobe = QStringLiteral(QUORELL_FFPROBE);
    check.OutputFolder = work.filePath(QStringLiteral("out"));
    // toInt gives 0 for text that is not a number, so "--jobs abc" and "--jobs 0" both end up as
    // one worker. The timeout is likewise kept at one second or more.
    check.Workers = std::max(1, parser.value(jobsOption).toInt());
    check.TimeoutSeconds = std::max(1, parser.value(timeout).toInt());
    const QString filter = parser.value(only);
    std::vector<TCheckJob> profileJobs = Filtered(ProfileJobs(settings), filter);
    // The listing shows each profile, including those that share a command, since duplicates are
    // merged only further down. It leaves before any clip is made.
    if (parser.isSet(list)) {
        QStringList unused;
        if (parser.isSet(allItems)) {
            for (TCheckJob& job : Filtered(ItemJobs(settings, unused), filter)) {
                profileJobs.push_back(std::move(job));
            }
        }
        for (const TCheckJob& job : profileJobs) {
            Print(job.Title + QStringLiteral(" | ") + OptionsOf(job) + QStringLiteral(" | ") +
                  job.Extension);
        }
        Print(QStringLiteral("%1 conversions").arg(profileJobs.size()));
        return 0;
    }

    TClip video;
    TClip audio;
    TStreamsInfo misfit;
    // Set before the first run, because the copy check afterwards works from the outputs of that
    // run.
    check.KeepOutputs = parser.isSet(copy);
    try {
        // The misfit clip is only probed for its streams; it is not among the clips handed to the
        // runner. It is made first, so a failure here ends the program before the reference clips
        // are encoded.
        if (check.KeepOutputs) {
            const QString misfitClip = work.filePath(QStringLiteral("misfit.mkv"));
            MakeMisfitClip(check.Encoder, misfitClip);
            if (!ProbeStreams(check.Ffprobe, misfitClip, misfit)) {
                throw TError(QStringLiteral("Cannot read the streams of ") + misfitClip);
            }
        }
        MakeReferenceClips(check.Encoder, work.filePath(QStringLiteral("reference.mp4")),
                           work.filePath(QStringLiteral("reference.wav")));
        video = MakeClip(QStringLiteral("video clip"),
                         work.filePath(QStringLiteral("reference.mp4")), check.Ffprobe);
        audio = MakeClip(QStringLiteral("audio clip"),
                         work.filePath(QStringLiteral("reference.wav")), check.Ffprobe);
    } catch (const std::exception& error) {
        return Fail(ExceptionMessage(error));
    }
    EnsureFolder(check.OutputFolder);

    // Profiles that give the same command are converted once.
    const std::size_t profileCount = profileJobs.size();
    std::vector<TCheckJob> distinct = DistinctJobs(std::move(profileJobs));
    Print(QStringLiteral("Checking %1 profiles of %2 formats (%3 distinct commands), %4 at a time")
              .arg(profileCount)
              .arg(settings.Formats.Count())
              .arg(distinct.size())
              .arg(check.Workers));
    // Without --copy this stays 0 and the summary stays empty, so the sums and tests below need no
    // separate case.
    int copyFailed = 0;
    QString copySummary;
    // Captures by reference, which holds because Run calls it before returning, while these locals
    // and the runner still exist.
    const auto copyEach = [&check, &misfit, &copyFailed, &copySummary](const CheckRunner& runner) {
        if (!check.KeepOutputs) {
            return;
        }
        Print(QStringLiteral("Copying the streams that fit, %1 at a time").arg(check.Workers));
        const CopyCheck copying = CheckCopies(check, misfit, runner);
        copyFailed = copying.Failed();
        copySummary = copying.Summary();
    };
    const auto [passed, failed] = Run(std::move(distinct), video, audio, check, copyEach);
    if (!copySummary.isEmpty()) {
        Print(copySummary);
    }
    if (!parser.isSet(allItems)) {
        Print(Summary(passed, failed));
        // Copy failures count towards the exit code but not towards the printed totals. With 0
        // failed conversions and 1 failed copy, the line above says "0 failed" and the result is
        // still 1.
        return failed + copyFailed == 0 && problems.isEmpty() ? 0 : 1;
    }
    // Only the profile run feeds the copy check, which is over by now, and the item run below is
    // started without a callback, so its outputs have no further use.
    check.KeepOutputs = false;

    QStringList unused;
    // ItemJobs also fills `unused` with the containers that no profile uses; these are reported
    // whatever the filter says.
    std::vector<TCheckJob> itemJobs = Filtered(ItemJobs(settings, unused), filter);
    for (const QString& name : unused) {
        Print(QStringLiteral("Container %1: no profile uses it; other options at their first items")
                  .arg(name));
    }
    Print(QStringLiteral("Checking %1 option items").arg(itemJobs.size()));
    const auto [itemsPassed, itemsFailed] = Run(std::move(itemJobs), video, audio, check);
    Print(QStringLiteral("Profiles: ") + Summary(passed, failed));
    Print(QStringLiteral("Items: ") + Summary(itemsPassed, itemsFailed));
    Print(Summary(passed + itemsPassed, failed + itemsFailed));
    return failed + itemsFailed + copyFailed == 0 && problems.isEmpty() ? 0 : 1;
}
