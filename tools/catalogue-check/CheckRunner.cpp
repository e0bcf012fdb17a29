#include "CheckRunner.h"

#include "MediaProbe.h"
#include "engine/VideoConverter.h"
#include "support/Error.h"
#include "support/FileUtils.h"

#include <QFile>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kDurationTolerance = 0.05;

} // namespace

CheckRunner::CheckRunner(std::vector<TCheckJob> jobs, TClip video, TClip audio,
                         TCheckSettings settings)
    : jobs_(std::move(jobs)), video_(std::move(video)), audio_(std::move(audio)),
      settings_(std::move(settings)) {
    connect(&watchdog_, &QTimer::timeout, this, &CheckRunner::StopOverdue);
}

CheckRunner::~CheckRunner() {
    for (auto& thread : threads_) {
        thread->wait();
    }
}

void CheckRunner::Start() {
    const int workers = std::max(1, settings_.Workers);
    running_ = workers;
    watchdog_.start(1000);
    for (int i = 0; i < workers; ++i) {
        slots_.push_back(std::make_unique<Slot>());
        Slot* slot = slots_.back().get();
        threads_.emplace_back(QThread::create([this, slot] { Work(*slot); }));
        connect(threads_.back().get(), &QThread::finished, this, [this] {
            if (--running_ == 0) {
                watchdog_.stop();
                emit Finished();
            }
        });
        threads_.back()->start();
    }
}

void CheckRunner::Work(Slot& slot) {
    for (std::size_t index = next_++; index < jobs_.size(); index = next_++) {
        const TCheckJob& job = jobs_[index];
        QElapsedTimer timer;
        timer.start();
        QString failure = Check(job, video_, slot, index);
        if (failure.isEmpty() && job.AudioOnly) {
            failure = Check(job, audio_, slot, index);
        }
        Report(job, failure, static_cast<double>(timer.elapsed()) / 1000.0);
    }
}

QString CheckRunner::Check(const TCheckJob& job, const TClip& clip, Slot& slot, std::size_t index) {
    TVideoConverter converter;
    converter.InputFile = clip.Path;
    converter.SetOutputFolder(settings_.OutputFolder);
    converter.OutputName = QStringLiteral("check-%1").arg(index, 4, 10, QLatin1Char('0'));
    converter.Extension = job.Extension;
    for (const TStringWithValue& pair : job.Pairs) {
        converter.AddParam(pair);
    }
    {
        const std::lock_guard guard(slot.lock);
        slot.current = &converter;
        slot.timedOut = false;
        slot.started.start();
    }
    bool ok = false;
    QString error;
    try {
        ok = converter.Encode();
    } catch (const TError& failure) {
        error = failure.Message();
    }
    bool timedOut = false;
    {
        const std::lock_guard guard(slot.lock);
        slot.current = nullptr;
        timedOut = slot.timedOut;
    }
    const QString prefix = clip.Name + QStringLiteral(": ");
    if (timedOut) {
        return prefix + QStringLiteral("stopped after %1 s").arg(settings_.TimeoutSeconds);
    }
    if (!ok) {
        return prefix + QStringLiteral("encoder failed: ") +
               (error.isEmpty() ? converter.LastLine().trimmed() : error);
    }

    const TMediaProbe probe = ProbeMedia(settings_.Ffprobe, converter.OutputFile());
    DeleteFileIfExists(converter.OutputFile());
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

void CheckRunner::StopOverdue() {
    for (auto& slot : slots_) {
        const std::lock_guard guard(slot->lock);
        if (slot->current != nullptr && !slot->timedOut &&
            slot->started.elapsed() > settings_.TimeoutSeconds * 1000LL) {
            slot->timedOut = true;
            slot->current->Stop();
        }
    }
}

void CheckRunner::Report(const TCheckJob& job, const QString& failure, double seconds) {
    const std::lock_guard guard(printLock_);
    const int done = ++done_;
    QString line =
        QStringLiteral("[%1/%2] %3  %4  (%5 s)")
            .arg(done, 3)
            .arg(jobs_.size())
            .arg(failure.isEmpty() ? QStringLiteral("PASS") : QStringLiteral("FAIL"), job.Title)
            .arg(seconds, 0, 'f', 1);
    if (failure.isEmpty()) {
        ++passed_;
    } else {
        ++failed_;
        line += QStringLiteral(": ") + failure + QStringLiteral(" | options: ") + OptionsOf(job) +
                QStringLiteral(" | ") + job.Extension;
    }
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}
