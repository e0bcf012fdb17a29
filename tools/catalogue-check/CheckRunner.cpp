/*
 * Runs a queue of conversions on the event loop and judges each output with ffprobe. Start fills
 * the worker slots; from then on each Ended call reuses, refills or frees its slot, until running_
 * is empty and Finished is emitted. The state of a job on the way lives in a heap-allocated Run
 * that the signal handlers capture by reference, so it must stay in place while its worker or
 * timer can still signal.
 */
#include "CheckRunner.h"

#include "MediaProbe.h"
#include "engine/EncoderWorker.h"
#include "support/FileUtils.h"

#include <cmath>
#include <cstdio>

// kept_ takes its size from the member jobs_, as the parameter is already moved from by then;
// jobs_ must stay declared before kept_.
CheckRunner::CheckRunner(std::vector<TCheckJob> jobs, TClip video, TClip audio,
                         TCheckSettings settings)
    : jobs_(std::move(jobs)), video_(std::move(video)), audio_(std::move(audio)),
      settings_(std::move(settings)), kept_(jobs_.size()) {}

// Deleting a worker that still runs stops its job and waits for its thread.
CheckRunner::~CheckRunner() = default;

void CheckRunner::Start() {
    for (int i = 0; i < std::max(1, settings_.Workers); ++i) {
        StartNext();
    }
    // Without jobs no Ended call follows, so Finished comes from here, before Start returns;
    // receivers must be connected beforehand.
    if (running_.empty()) {
        emit Finished();
    }
}

void CheckRunner::StartNext() {
    if (next_ >= jobs_.size()) {
        return;
    }
    auto run = std::make_unique<Run>();
    run->index = next_++;
    run->started.start();
    Run& started = *run;
    started.deadline.setSingleShot(true);
    // Connected once per Run: the handler looks up the worker when it fires, so it serves the
    // second conversion of an audio job too.
    connect(&started.deadline, &QTimer::timeout, this, [&started] {
        started.timedOut = true;
        started.worker->Terminate();
    });
    running_.push_back(std::move(run));
    Convert(started);
}

void CheckRunner::Convert(Run& run) {
    const TCheckJob& job = jobs_[run.index];
    const TClip& clip = run.audioClip ? audio_ : video_;
    run.converted = false;
    run.timedOut = false;
    run.output.clear();
    run.error.clear();

    TJobRequest request;
    request.InputFile = clip.Path;
    request.OutputFolder = settings_.OutputFolder;
    // Index 7 gives check-0007. Both conversions of an audio job share the name; Ended deletes the
    // first output before the second starts.
    request.OutputName = QStringLiteral("check-%1").arg(run.index, 4, 10, QLatin1Char('0'));
    request.Extension = job.Extension;
    request.Executable = settings_.Encoder;
    request.Options = job.Pairs;
    run.worker = MakeEncoderWorker(request);
    TJobWorker& worker = *run.worker;
    connect(&worker, &TJobWorker::Failed, this,
            [&run](const QString& error) { run.error = error; });
    connect(&worker, &TJobWorker::Converted, this, [&run](const QString& output) {
        run.converted = true;
        run.output = output;
    });
    // The worker goes in the handling of its end.
    connect(&worker, &TJobWorker::Ended, this, [this, &run] { Ended(run); });

    // Each conversion gets the full time, so an audio job may take twice TimeoutSeconds.
    run.deadline.start(settings_.TimeoutSeconds * 1000);
    worker.Start();
}

void CheckRunner::Ended(Run& run) {
    // Stopped before the worker goes, as the timeout handler calls through run.worker.
    run.deadline.stop();
    run.worker.reset();
    const TCheckJob& job = jobs_[run.index];
    QString failure = Verdict(run);
    if (settings_.KeepOutputs && failure.isEmpty() && run.audioClip == job.AudioOnly) {
        kept_[run.index] = run.output;
    } else if (!run.output.isEmpty()) {
        DeleteFileIfExists(run.output);
    }
    // An audio job keeps its slot for the second clip; a failed first conversion ends the job at
    // once.
    if (failure.isEmpty() && job.AudioOnly && !run.audioClip) {
        run.audioClip = true;
        Convert(run);
        return;
    }
    Report(job, failure, static_cast<double>(run.started.elapsed()) / 1000.0);
    // This destroys run, so nothing below may use it.
    std::erase_if(running_, [&run](const std::unique_ptr<Run>& r) { return r.get() == &run; });
    StartNext();
    if (running_.empty()) {
        emit Finished();
    }
}

QString CheckRunner::Verdict(const Run& run) const {
    const TCheckJob& job = jobs_[run.index];
    const TClip& clip = run.audioClip ? audio_ : video_;
    const QString prefix = clip.Name + QStringLiteral(": ");
    // Checked first, so a stopped job is reported as a timeout whatever else its worker signalled.
    if (run.timedOut) {
        return prefix + QStringLiteral("stopped after %1 s").arg(settings_.TimeoutSeconds);
    }
    if (!run.converted) {
        return prefix + QStringLiteral("encoder failed: ") + run.error.trimmed();
    }
    const TMediaProbe probe = ProbeMedia(settings_.Ffprobe, run.output);
    if (!probe.Readable) {
        return prefix + QStringLiteral("ffprobe cannot read the output: ") + probe.Error;
    }
    QStringList problems;
    // The tolerance is a share of the clip's length: at 3 s the output may be off by 3 *
    // kDurationTolerance seconds either way.
    if (std::abs(probe.Duration - clip.Duration) > kDurationTolerance * clip.Duration) {
        problems << QStringLiteral("duration %1 s, source %2 s")
                        .arg(probe.Duration, 0, 'f', 3)
                        .arg(clip.Duration, 0, 'f', 3);
    }
    if (!job.AudioOff && !probe.HasAudio) {
        problems << QStringLiteral("no audio stream");
    }
    if (!job.AudioOnly && !probe.HasVideo) {
        problems << QStringLiteral("no video stream");
    }
    return problems.isEmpty() ? QString() : prefix + problems.join(QStringLiteral(", "));
}

void CheckRunner::Report(const TCheckJob& job, const QString& failure, double seconds) {
    const int done = ++done_;
    QString line =
        QStringLiteral("[%1/%2] %3  %4  (%5 s)")
            .arg(done, 3)
            .arg(jobs_.size())
            .arg(failure.isEmpty() ? QStringLiteral("PASS") : QStringLiteral("FAIL"), job.Title)
            .arg(seconds, 0, 'f', 1);
    // Every profile that gives this command counts.
    const int profiles = 1 + static_cast<int>(job.SameCommand.size());
    if (!job.SameCommand.isEmpty()) {
        line +=
            QStringLiteral(", the same command as: ") + job.SameCommand.join(QStringLiteral("; "));
    }
    // With two titles in SameCommand, passed_ or failed_ grows by 3 while done_ grows by 1, so
    // their sum can exceed the job count.
    if (failure.isEmpty()) {
        passed_ += profiles;
    } else {
        failed_ += profiles;
        line += QStringLiteral(": ") + failure + QStringLiteral(" | options: ") + OptionsOf(job) +
                QStringLiteral(" | ") + job.Extension;
    }
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}
