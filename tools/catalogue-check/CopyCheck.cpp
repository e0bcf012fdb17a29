/*
 * Decides for each job which streams of an input could be copied, then converts the job's kept
 * output with copying on and compares what the worker did with that decision. CheckCopies spreads
 * the jobs of a finished runner over threads, each with a CopyCheck and an output folder of its
 * own. Within a check, Check decides, ConvertCopying converts and measures, and Report prints. The
 * threads share the runner, which they only read, and an atomic job index; the counters stay
 * private to each check until its thread has ended.
 */
#include "CopyCheck.h"

#include "MediaProbe.h"
#include "engine/EncoderWorker.h"
#include "engine/JobPlan.h"
#include "engine/StreamFit.h"
#include "platform/CommandLine.h"
#include "support/FileUtils.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

// Used for the misfit and the fitting input alike, so both decisions rest on the same options,
// extension and limits.
std::vector<TStreamFit> Decide(const TCheckJob& job, const TStreamsInfo& streams) {
    return DecideStreamFit(streams, SplitCommandLine(ProfileOptionsText(job.Pairs)), job.Extension,
                           MeasuredFitLimits());
}

// The result points into fits and is valid only as long as that vector is left alone; it is
// nullptr when no stream of the kind is listed.
const TStreamFit* FitOf(const std::vector<TStreamFit>& fits, TStreamKind kind) {
    const auto found = std::find_if(fits.begin(), fits.end(),
                                    [kind](const TStreamFit& fit) { return fit.Kind == kind; });
    return found == fits.end() ? nullptr : &*found;
}

bool Copies(const std::vector<TStreamFit>& fits, TStreamKind kind) {
    const TStreamFit* fit = FitOf(fits, kind);
    return fit != nullptr && fit->Copy;
}

// "COPY video+audio", "COPY video", "COPY audio" or "ENCODE", and the reason of a stream that is
// encoded (the video's first).
std::pair<QString, QString> VerdictOf(const std::vector<TStreamFit>& fits) {
    const bool video = Copies(fits, TStreamKind::Video);
    const bool audio = Copies(fits, TStreamKind::Audio);
    QString reason;
    // The first encoded stream with a reason wins: a copied video with an encoded audio gives
    // "COPY video" and the audio's reason.
    for (const TStreamFit& fit : fits) {
        if (!fit.Copy && reason.isEmpty()) {
            reason = fit.Reason;
        }
    }
    if (!video && !audio) {
        return {QStringLiteral("ENCODE"),
                reason.isEmpty() ? QStringLiteral("no stream to copy") : reason};
    }
    return {QStringLiteral("COPY ") + (video && audio ? QStringLiteral("video+audio")
                                       : video        ? QStringLiteral("video")
                                                      : QStringLiteral("audio")),
            reason};
}

// Includes the reasons of copied streams, in the order of fits, because ConvertCopying compares
// the whole list with the one the worker signals.
QStringList ReasonsOf(const std::vector<TStreamFit>& fits) {
    QStringList reasons;
    for (const TStreamFit& fit : fits) {
        reasons << fit.Reason;
    }
    return reasons;
}

} // namespace

CopyCheck::CopyCheck(TCheckSettings settings, TStreamsInfo misfit)
    : settings_(std::move(settings)), misfit_(std::move(misfit)) {}

void CopyCheck::Check(const TCheckJob& job, const QString& fitting) {
    const int profiles = 1 + static_cast<int>(job.SameCommand.size());
    // Raised before ConvertCopying, which names its output after it: with 4 profiles counted so
    // far and two titles in SameCommand, the output is copy-7. Every job adds at least 1, so names
    // do not repeat within a check.
    profiles_ += profiles;
    QStringList failures;
    // The misfit clip is only decided on, not converted; copying its audio is allowed.
    for (const TStreamFit& fit : Decide(job, misfit_)) {
        if (fit.Kind == TStreamKind::Video && fit.Copy) {
            failures << QStringLiteral("the misfit clip's video would be copied: ") + fit.Reason;
        }
    }
    std::pair<QString, QString> verdict{QStringLiteral("SKIP"),
                                        QStringLiteral("its conversion failed")};
    if (!fitting.isEmpty()) {
        TStreamsInfo streams;
        if (!ProbeStreams(settings_.Ffprobe, fitting, streams)) {
            failures << QStringLiteral("ffprobe cannot read the streams of the fitting input");
        } else {
            const std::vector<TStreamFit> fits = Decide(job, streams);
            verdict = VerdictOf(fits);
            // When everything is encoded there is no copying to test, so no conversion runs. The
            // copy counts grow only after the conversion has passed.
            if (AnyStreamCopied(fits)) {
                if (const QString failure = ConvertCopying(job, fitting, ReasonsOf(fits));
                    !failure.isEmpty()) {
                    failures << failure;
                } else if (Copies(fits, TStreamKind::Video)) {
                    videoCopied_ += profiles;
                } else {
                    audioOnlyCopied_ += profiles;
                }
            }
        }
        // The kept output is used up here whatever the result, so the runner's KeptOutput path
        // must not be read again for this job.
        DeleteFileIfExists(fitting);
    }
    Report(job, verdict, failures.join(QStringLiteral(", ")));
}

// Blocks in a local event loop until the worker signals Ended; the connected lambdas write into
// this function's locals, which the checks after the loop read.
QString CopyCheck::ConvertCopying(const TCheckJob& job, const QString& fitting,
                                  const QStringList& expected) const {
    TJobRequest request;
    request.InputFile = fitting;
    request.OutputFolder = settings_.OutputFolder;
    request.OutputName = QStringLiteral("copy-%1").arg(profiles_);
    request.Extension = job.Extension;
    request.Executable = settings_.Encoder;
    request.Options = job.Pairs;
    request.Choices.CopyStreams = true;
    const std::unique_ptr<TJobWorker> worker = MakeEncoderWorker(request);

    QEventLoop loop;
    bool converted = false;
    bool timedOut = false;
    QString output;
    QString error;
    QStringList chosen;
    QObject::connect(worker.get(), &TJobWorker::Failed, &loop,
                     [&error](const QString& reason) { error = reason; });
    QObject::connect(worker.get(), &TJobWorker::Converted, &loop,
                     [&converted, &output](const QString& file) {
                         converted = true;
                         output = file;
                     });
    QObject::connect(worker.get(), &TJobWorker::StreamsChosen, &loop,
                     [&chosen](const QStringList& reasons) { chosen = reasons; });
    QObject::connect(worker.get(), &TJobWorker::Ended, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    // Terminate does not leave the loop; that happens when the worker signals Ended, so a stopped
    // worker is still waited for.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&timedOut, &worker] {
        timedOut = true;
        worker->Terminate();
    });
    deadline.start(settings_.TimeoutSeconds * 1000);
    worker->Start();
    loop.exec();
    deadline.stop();

    const QString prefix = QStringLiteral("copying: ");
    if (timedOut) {
        return prefix + QStringLiteral("stopped after %1 s").arg(settings_.TimeoutSeconds);
    }
    if (!converted) {
        return prefix + QStringLiteral("encoder failed: ") + error.trimmed();
    }
    QStringList problems;
    if (chosen != expected) {
        problems << QStringLiteral("the worker chose \"%1\", the decision \"%2\"")
                        .arg(chosen.join(QStringLiteral("; ")),
                             expected.join(QStringLiteral("; ")));
    }
    if (const QString problem = DecodeProblem(settings_.Encoder, output); !problem.isEmpty()) {
        problems << problem;
    }
    // Measured against the fitting input, not the reference clip, so a length change from the
    // first conversion is not charged to the copying.
    const double source = ProbeMedia(settings_.Ffprobe, fitting).Duration;
    const double duration = ProbeMedia(settings_.Ffprobe, output).Duration;
    if (std::abs(duration - source) > kDurationTolerance * source) {
        problems << QStringLiteral("duration %1 s, input %2 s")
                        .arg(duration, 0, 'f', 3)
                        .arg(source, 0, 'f', 3);
    }
    DeleteFileIfExists(output);
    return problems.isEmpty() ? QString() : prefix + problems.join(QStringLiteral(", "));
}

void CopyCheck::Report(const TCheckJob& job, const std::pair<QString, QString>& verdict,
                       const QString& failure) {
    // A failure replaces the verdict; the verdict's reason is shown only for a job without
    // failures.
    QString line = (failure.isEmpty() ? verdict.first : QStringLiteral("FAIL")) +
                   QStringLiteral("  ") + job.Title;
    if (!job.SameCommand.isEmpty()) {
        line +=
            QStringLiteral(", the same command as: ") + job.SameCommand.join(QStringLiteral("; "));
    }
    if (failure.isEmpty() && !verdict.second.isEmpty()) {
        line += QStringLiteral(": ") + verdict.second;
    }
    if (!failure.isEmpty()) {
        failed_ += 1 + static_cast<int>(job.SameCommand.size());
        line += QStringLiteral(": ") + failure + QStringLiteral(" | options: ") + OptionsOf(job) +
                QStringLiteral(" | ") + job.Extension;
    }
    // One call prints the whole line, as several threads write to stdout and separate calls could
    // mix their lines.
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString CopyCheck::Summary() const {
    return QStringLiteral("copy: %1 of %2 profiles copy a fitting input's video (%3 copy its audio "
                          "only), %4 failed")
        .arg(videoCopied_)
        .arg(profiles_)
        .arg(audioOnlyCopied_)
        .arg(failed_);
}

void CopyCheck::Add(const CopyCheck& other) {
    failed_ += other.failed_;
    profiles_ += other.profiles_;
    videoCopied_ += other.videoCopied_;
    audioOnlyCopied_ += other.audioOnlyCopied_;
}

CopyCheck CheckCopies(const TCheckSettings& settings, const TStreamsInfo& misfit,
                      const CheckRunner& runner) {
    const std::size_t count = runner.Jobs().size();
    // With 8 workers and 3 jobs, 3 threads start; 0 workers count as 1, and an empty job list
    // starts none and gives zero counts.
    const std::size_t shares = std::min<std::size_t>(std::max(1, settings.Workers), count);
    std::vector<std::unique_ptr<CopyCheck>> checks;
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<std::size_t> next{0};
    for (std::size_t share = 0; share < shares; ++share) {
        TCheckSettings own = settings;
        // Separate folders are needed because each check names outputs by its own profiles_, so
        // two checks can both produce a copy-1.
        own.OutputFolder = settings.OutputFolder + QStringLiteral("/copy-%1").arg(share);
        EnsureFolder(own.OutputFolder);
        checks.push_back(std::make_unique<CopyCheck>(std::move(own), misfit));
        // check is bound to the CopyCheck itself, not to the vector element, so later growth of
        // checks does not disturb it.
        threads.emplace_back(QThread::create([&runner, &next, count, &check = *checks.back()] {
            // next++ gives each index to exactly one thread; a thread ends when the index it draws
            // reaches count.
            for (std::size_t i = next++; i < count; i = next++) {
                check.Check(runner.Jobs()[i], runner.KeptOutput(i));
            }
        }));
        threads.back()->start();
    }
    CopyCheck total(settings, misfit);
    for (std::size_t share = 0; share < shares; ++share) {
        // Waiting first makes the thread's counts complete and readable here without a lock.
        threads[share]->wait();
        total.Add(*checks[share]);
    }
    return total;
}
