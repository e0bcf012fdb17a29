#include "EncoderWorker.h"

#include "engine/ConverterThread.h"

#include <QPointer>

namespace {

// Runs the one-step plan of today's conversion on a conversion thread.
class TEncoderWorker final : public TJobWorker {
public:
    explicit TEncoderWorker(const TJobRequest& request)
        : thread_(std::make_unique<TConverterThread>()) {
        TConverterThread& thread = *thread_;
        thread.Node = request.Job;
        thread.InputFile = request.InputFile;
        thread.ReadInfo = request.ReadInfo;
        thread.OutputFolder = request.OutputFolder;
        thread.OutputName = request.OutputName;
        thread.Extension = request.Extension;
        for (const TStringWithValue& option : request.Options) {
            thread.AddParam(option.Name, option.Value);
        }
        if (!request.Executable.isEmpty()) {
            thread.Executable = request.Executable;
        }
        thread.OnStatus = [this](TConverterThread&, TWorkerState state, const QString& error) {
            if (state == TWorkerState::Failed) {
                emit Failed(error);
            }
        };
        thread.OnConverted = [this](TConverterThread& sender) {
            emit Converted(sender.GetOutputFile());
        };
        thread.OnEnded = [this](TConverterThread&) { emit Ended(); };
        QPointer<TEncoderWorker> self(this);
        thread.OnProgress = [self](TJobHandle, int percent) {
            if (self) {
                emit self->ProgressChanged(std::min(percent, 100));
            }
        };
        thread.OnRate = [self](TJobHandle, TJobRate rate) {
            if (self) {
                emit self->RateChanged(rate);
            }
        };
    }

    void Start() override { thread_->Resume(); }
    void Pause() override { thread_->Pause(); }
    void Resume() override { thread_->Resume(); }
    void Terminate() override {
        if (thread_->Paused()) {
            thread_->Resume();
        }
        thread_->Abort();
    }
    bool SetPriority(int level) override { return thread_->SetPriority(level); }
    int Priority() const override { return thread_->GetPriority(); }

private:
    std::unique_ptr<TConverterThread> thread_;
};

} // namespace

std::unique_ptr<TJobWorker> MakeEncoderWorker(const TJobRequest& request) {
    return std::make_unique<TEncoderWorker>(request);
}
