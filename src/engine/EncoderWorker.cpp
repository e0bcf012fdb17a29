#include "EncoderWorker.h"

#include "engine/OutputParser.h"
#include "engine/VideoConverter.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/XmlLanguage.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Runs a job's plan on a thread of its own, which also starts each step's encoder, reads its
// output and reaps it: the encoder never outlives the thread, and every signal is emitted there.
class TEncoderWorker final : public TJobWorker {
public:
    explicit TEncoderWorker(TJobRequest request)
        : request_(std::move(request)),
          converter_(std::make_unique<TVideoConverter>(TVideoConverter::Callbacks{
              .OnProgress = [this](TVideoConverter&, int position,
                                   int duration) { StepProgress(position, duration); },
              .OnDone = {},
              .OnOutput = [this](const QByteArray& chunk) { emit LogText(decoder_(chunk)); },
              .OnStarted = [this] { PauseIfHeld(); },
              .ReadOnOwnThread = true,
          })) {
        if (!request_.Executable.isEmpty()) {
            converter_->Executable = request_.Executable;
        }
    }

    ~TEncoderWorker() override {
        // The owner goes away: the job stops without reports.
        quiet_ = true;
        Terminate();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    TEncoderWorker(const TEncoderWorker&) = delete;
    TEncoderWorker& operator=(const TEncoderWorker&) = delete;

    void Start() override {
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Body(); });
        }
    }

    void Pause() override {
        const std::lock_guard guard(pauseLock_);
        if (paused_ || terminating_.load()) {
            return;
        }
        paused_ = true;
        // Stops the encoder that runs; one that starts later is stopped by PauseIfHeld, and the
        // next step waits in HoldWhilePaused.
        if (encoderRuns_) {
            converter_->Pause();
        }
    }

    void Resume() override {
        const std::lock_guard guard(pauseLock_);
        if (!paused_) {
            return;
        }
        paused_ = false;
        if (encoderRuns_) {
            converter_->Resume();
        }
        pauseChanged_.notify_all();
    }

    void Terminate() override {
        if (terminating_.exchange(true)) {
            return;
        }
        {
            const std::lock_guard guard(pauseLock_);
            paused_ = false;
            pauseChanged_.notify_all();
        }
        // Kills a running (or stopped) encoder, and keeps one that is just starting from running.
        converter_->Stop();
    }

    bool SetPriority(int level) override { return converter_->SetPriority(level); }
    int Priority() const override { return converter_->GetPriority(); }

private:
    void Body() {
        bool ok = false;
        QString message;
        try {
            ok = RunPlan();
        } catch (const std::exception& error) {
            message = ExceptionMessage(error);
        }
        // Every way out: what the steps wrote and the job keeps not is removed. The encoder has
        // ended, so nothing writes these files any more.
        for (const TJobStep& step : plan_.Steps) {
            for (const QString& file : step.TempFiles) {
                DeleteFileIfExists(file);
            }
        }
        if (!terminating_.load()) {
            if (ok) {
                PostPercent(100);
                emit Converted(converter_->OutputFile());
            } else if (!failure_.isEmpty()) {
                emit Failed(XMLLanguage().Text(QStringLiteral("cSEncodingFailed")) +
                            QStringLiteral("\r\n") + failure_);
            } else {
                emit Failed(XMLLanguage().Text(QStringLiteral("cSEncodingFailed")) +
                            QStringLiteral("\r\n") + converter_->LastLine() +
                            QStringLiteral("\r\n") + message);
            }
        }
        if (!quiet_.load()) {
            emit Ended();
        }
    }

    bool RunPlan() {
        TVideoConverter& converter = *converter_;
        converter.InputFile = request_.InputFile;
        converter.OutputName = request_.OutputName;
        converter.Extension = request_.Extension;
        converter.SetOutputFolder(request_.OutputFolder);
        converter.KnownInfo = StillValidInfo(request_.InputFile, request_.ReadInfo);
        if (!converter.Prepare()) {
            return false;
        }
        if (converter.KnownInfo) {
            converter.ReadDuration();
        }
        plan_ = MakeJobPlan({request_.InputFile, converter.KnownInfo}, request_.Options,
                            request_.Choices, converter.Paths());
        if (const QString unfinished = converter.Paths().TempOutput; !unfinished.isEmpty()) {
            emit Writing(unfinished);
        }
        ReportStreams();
        step_ = 0;
        while (step_ < plan_.Steps.size() || !plan_.Refusal.isEmpty()) {
            if (!plan_.Refusal.isEmpty()) {
                failure_ = plan_.Refusal;
                return false;
            }
            const TJobStep& step = plan_.Steps[step_];
            const bool fillsTarget = plan_.Target && !step.FinalFile.isEmpty();
            if (!(fillsTarget ? RunTargetStep() : RunStep(step))) {
                return false;
            }
            if (plan_.Steps[step_].Role == TStepRole::MediaQuery && PlanWantsInfo()) {
                // What the query read decides which streams are copied and the rate that fills
                // a size: the plan is made anew for the input now known, and that plan runs from
                // its first step.
                TVideoInfo read;
                ::GetVideoInfo(queryText_, read);
                const bool streams = converter.ReadStreams(request_.InputFile, read.Streams);
                if (streams || request_.Choices.TargetBytes > 0) {
                    plan_ = MakeJobPlan({request_.InputFile, read}, request_.Options,
                                        request_.Choices, converter.Paths());
                    ReportStreams();
                    step_ = 0;
                    continue;
                }
            }
            PostPercent(plan_.Percent(step_ + 1, 0.0));
            if (step_ + 1 < plan_.Steps.size()) {
                emit StepDone(static_cast<int>(step_));
            }
            ++step_;
        }
        return true;
    }

    // Runs one step and waits for its encoder; false when it failed or the job is terminated.
    bool RunStep(const TJobStep& step) {
        HoldWhilePaused();
        if (terminating_.load()) {
            return false;
        }
        TVideoConverter& converter = *converter_;
        emit LogCommand(converter.Executable, step.Arguments);
        decoder_.resetState();
        stepClock_.start();
        bool stepOk = true;
        if (step.Role == TStepRole::MediaQuery) {
            queryText_ = converter.RunQueryStep(step);
            emit LogText(queryText_);
        } else {
            stepOk = converter.RunStep(step);
        }
        EncoderEnded();
        return stepOk && !terminating_.load();
    }

    bool PlanWantsInfo() const {
        return request_.Choices.CopyStreams || request_.Choices.TargetBytes > 0;
    }

    // Runs the step that writes the output of a job that fills a target size, and runs it again
    // at a corrected rate while the output misses the target (a few times at most). Each run
    // is a step of the plan of its own, so that the progress covers them all; the output gets
    // its final name only once it fits. An output under the target is kept aside while a run
    // aims closer, and taken when that run ends over.
    bool RunTargetStep() {
        TJobStep run = plan_.Steps[step_];
        const QString finalFile = run.FinalFile;
        const QString kept = KeptOutputOf(run.Output);
        run.FinalFile.clear();
        bool hasKept = false;
        // However the runs end, nothing stays kept.
        const auto removeKept = qScopeGuard([&kept] { DeleteFileIfExists(kept); });
        for (int corrections = 0;; ++corrections) {
            if (!RunStep(run)) {
                return false;
            }
            const int64_t bytes = FileSizeOf(run.Output);
            const TTargetCheck check = CheckTargetResult(*plan_.Target, bytes, corrections);
            emit LogText(check.Text + QLatin1Char('\n'));
            const bool fits = bytes <= plan_.Target->TargetBytes;
            if (check.Action != TTargetCheck::TAction::Rerun) {
                // The closest output under the target: this run's, or one kept before.
                if (hasKept && (!fits || FileSizeOf(kept) > bytes)) {
                    emit LogText(QStringLiteral("An earlier output, under the target and closer "
                                                "to it, is taken.\n"));
                    DeleteFileIfExists(run.Output);
                    if (!MoveFileTo(kept, run.Output)) {
                        failure_ = QStringLiteral("The earlier output cannot be taken back.");
                        return false;
                    }
                } else if (!fits) {
                    failure_ = check.Text;
                    return false;
                }
                return converter_->KeepOutput(finalFile);
            }
            if (fits && (!hasKept || FileSizeOf(kept) < bytes)) {
                DeleteFileIfExists(kept);
                hasKept = MoveFileTo(run.Output, kept);
            }
            plan_.Target->Bitrate = check.Bitrate;
            run.Arguments = WithTargetBitrate(run.Arguments, plan_.Target->Option, check.Bitrate);
            // The run to come joins the plan as its next step: the bar goes back by its share.
            TJobStep next = run;
            next.FinalFile = finalFile;
            plan_.Steps.insert(plan_.Steps.begin() + static_cast<std::ptrdiff_t>(step_) + 1, next);
            emit StepDone(static_cast<int>(step_));
            ++step_;
            PostPercent(plan_.Percent(step_, 0.0));
        }
    }

    // The plan's choice for each stream, into the log and to the owner.
    void ReportStreams() {
        if (plan_.Streams.empty()) {
            return;
        }
        QStringList reasons;
        for (const TStreamFit& fit : plan_.Streams) {
            reasons << fit.Reason;
        }
        emit LogText(reasons.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        emit StreamsChosen(reasons);
    }

    // On the worker's thread, while a step's encoder runs.
    void StepProgress(int position, int duration) {
        if (terminating_.load()) {
            return;
        }
        ReportHeaderInfo();
        const double fraction =
            duration > 0 ? static_cast<double>(position) / static_cast<double>(duration) : 0.0;
        PostPercent(plan_.Percent(step_, fraction));
        const TJobRate rate =
            JobRateOf(position, duration, converter_->Speed(), stepClock_.elapsed());
        if (rate != lastRate_) {
            lastRate_ = rate;
            emit RateChanged(rate);
        }
    }

    // Once, when the information was not known before: what the conversion's own header told.
    void ReportHeaderInfo() {
        const TVideoConverter& converter = *converter_;
        if (infoReported_ || converter.KnownInfo || !converter.HeaderInfo) {
            return;
        }
        infoReported_ = true;
        emit InfoRead(*converter.HeaderInfo);
    }

    void PostPercent(int percent) {
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            emit ProgressChanged(percent);
        }
    }

    void HoldWhilePaused() {
        std::unique_lock guard(pauseLock_);
        pauseChanged_.wait(guard, [this] { return !paused_; });
    }

    // Right after an encoder started: a pause asked for meanwhile stops it too.
    void PauseIfHeld() {
        const std::lock_guard guard(pauseLock_);
        encoderRuns_ = true;
        if (paused_) {
            converter_->Pause();
        }
    }

    // After a step's encoder has ended: Pause and Resume have nothing to stop or go on with.
    void EncoderEnded() {
        const std::lock_guard guard(pauseLock_);
        encoderRuns_ = false;
    }

    const TJobRequest request_;
    std::unique_ptr<TVideoConverter> converter_;
    // A plain thread: it needs no event loop, and its end is joined.
    std::thread thread_;

    // The worker's thread only.
    TJobPlan plan_;
    std::size_t step_ = 0;
    // What the last media query printed.
    QString queryText_;
    // Why the job failed when it is not the encoder's doing (a target that cannot be met).
    QString failure_;
    int lastPercent_ = 0; // a job starts at 0 without saying so
    TJobRate lastRate_;
    bool infoReported_ = false;
    QElapsedTimer stepClock_;
    QStringDecoder decoder_{QStringDecoder::System};

    std::atomic<bool> terminating_{false};
    std::atomic<bool> quiet_{false};
    std::mutex pauseLock_;
    std::condition_variable pauseChanged_;
    // Changed under pauseLock_; atomic as well, for the reads of the wait predicate.
    std::atomic<bool> paused_{false};
    // A step's encoder has started and not yet ended; under pauseLock_.
    bool encoderRuns_ = false;
};

} // namespace

std::unique_ptr<TJobWorker> MakeEncoderWorker(const TJobRequest& request) {
    return std::make_unique<TEncoderWorker>(request);
}
