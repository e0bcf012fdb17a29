#include "CheckRunner.h"

#include "MediaProbe.h"
#include "engine/ConverterThread.h"
#include "support/FileUtils.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kDurationTolerance = 0.05;

} // namespace

CheckRunner::CheckRunner(std::vector<TCheckJob> jobs, TClip video, TClip audio,
                         TCheckSettings settings)
    : jobs_(std::move(jobs)), video_(std::move(video)), audio_(std::move(audio)),
      settings_(std::move(settings)) {}

// Deleting a worker that still runs aborts its job and waits for its thread.
CheckRunner::~CheckRunner() = default;

void CheckRunner::Start() {
    for (int i = 0; i < std::max(1, settings_.Workers); ++i) {
        StartNext();
    }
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
    connect(&started.deadline, &QTimer::timeout, this, [&started] {
        started.timedOut = true;
        started.worker->Abort();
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

    run.worker = std::make_unique<TConverterThread>();
    TConverterThread& worker = *run.worker;
    worker.InputFile = clip.Path;
    worker.OutputFolder = settings_.OutputFolder;
    worker.OutputName = QStringLiteral("check-%1").arg(run.index, 4, 10, QLatin1Char('0'));
    worker.Extension = job.Extension;
    worker.Executable = settings_.Encoder;
    for (const TStringWithValue& pair : job.Pairs) {
        worker.AddParam(pair.Name, pair.Value);
    }
    worker.OnStatus = [&run](TConverterThread&, TWorkerState state, const QString& error) {
        if (state == TWorkerState::Failed) {
            run.error = error;
        }
    };
    worker.OnConverted = [&run](TConverterThread& sender) {
        run.converted = true;
        run.output = sender.GetOutputFile();
    };
    // The worker may go only after its end has been handled.
    worker.OnEnded = [this, &run](TConverterThread&) {
        QMetaObject::invokeMethod(
            this, [this, &run] { Ended(run); }, Qt::QueuedConnection);
    };

    run.deadline.start(settings_.TimeoutSeconds * 1000);
    worker.Resume();
}

void CheckRunner::Ended(Run& run) {
    run.deadline.stop();
    run.worker.reset();
    const TCheckJob& job = jobs_[run.index];
    QString failure = Verdict(run);
    if (!run.output.isEmpty()) {
        DeleteFileIfExists(run.output);
    }
    if (failure.isEmpty() && job.AudioOnly && !run.audioClip) {
        run.audioClip = true;
        Convert(run);
        return;
    }
    Report(job, failure, static_cast<double>(run.started.elapsed()) / 1000.0);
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
