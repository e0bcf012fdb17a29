#include "ConverterThread.h"

#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

std::atomic<int> activeWorkers{0};

constexpr int kMaxPercent = 255;
constexpr int kStopAgainMs = 100;

QString LanguageText(const char* key) {
    return XMLLanguage().Text(QString::fromLatin1(key));
}

} // namespace

int ActiveWorkerCount() {
    return activeWorkers.load();
}

std::optional<int> ProgressPercent(int position, int duration) {
    if (duration <= 0) {
        return std::nullopt;
    }
    const int64_t scaled = static_cast<int64_t>(std::max(position, 0)) * 100;
    int64_t percent = scaled / duration;
    const int64_t twiceRest = (scaled % duration) * 2;
    if (twiceRest > duration || (twiceRest == duration && percent % 2 != 0)) {
        ++percent;
    }
    return static_cast<int>(std::min<int64_t>(percent, kMaxPercent));
}

TConverterThread::TConverterThread()
    : converter_(std::make_unique<TVideoConverter>(TVideoConverter::Callbacks{
          .OnProgress = [this](TVideoConverter&, int position,
                               int duration) { ProgressStep(position, duration); },
          .OnDone = [this](TVideoConverter&) { DoneStep(); },
          .OnOutput = {},
          .OnStarted = {},
          .ReadOnOwnThread = false,
      })) {
    Q_ASSERT(IsUiThread());
    Executable = converter_->Executable;
    ++activeWorkers;
    counted_ = true;
    // The end is handled once the thread body is over; the handler may then delete the worker.
    QObject* context = QCoreApplication::instance();
    connect(this, &QThread::finished, context != nullptr ? context : this,
            [worker = QPointer<TConverterThread>(this)] {
                if (worker) {
                    worker->HandleEnd();
                }
            });
}

TConverterThread::~TConverterThread() {
    Q_ASSERT_X(!inStep_, "~TConverterThread", "deleted inside a step its thread waits for");
    if (isRunning() && !ended_) {
        // The owner goes away while the job runs: stop it without reports and let the thread's
        // waits end.
        Terminating = true;
        handOver_.Cancel();
        converter_->Stop();
        {
            const std::lock_guard guard(pauseLock_);
            paused_ = false;
            pauseChanged_.notify_all();
        }
        quit();
    }
    // After its end the thread may still be returning from its body.
    wait();
    ReleaseCount();
}

void TConverterThread::AddParam(const QString& name, const QString& value) {
    parameters_.push_back({name, value});
    converter_->AddParam(parameters_.back());
}

int TConverterThread::GetPriority() {
    return converter_->GetPriority();
}

bool TConverterThread::SetPriority(int level) {
    return converter_->SetPriority(level);
}

QString TConverterThread::GetOutputFile() const {
    return converter_->OutputFile();
}

bool TConverterThread::Paused() const {
    const std::lock_guard guard(pauseLock_);
    return paused_;
}

void TConverterThread::Resume() {
    if (ended_) {
        return;
    }
    if (!started_) {
        started_ = true;
        start();
    } else {
        const std::lock_guard guard(pauseLock_);
        if (!paused_) {
            return;
        }
        paused_ = false;
        pauseChanged_.notify_all();
    }
    ReportStatus(TWorkerState::Converting);
    converter_->Resume();
}

void TConverterThread::Pause() {
    if (!started_ || ended_ || Terminating) {
        return;
    }
    {
        const std::lock_guard guard(pauseLock_);
        if (paused_) {
            return;
        }
        paused_ = true;
        // The thread normally waits for the encoder inside an event loop; the hold is delivered
        // there, so the thread stops at that point and nowhere else.
        if (threadContext_ != nullptr) {
            QMetaObject::invokeMethod(
                threadContext_, [this] { HoldWhilePaused(); }, Qt::QueuedConnection);
        }
    }
    ReportStatus(TWorkerState::Paused);
    converter_->Pause();
}

void TConverterThread::Abort() {
    if (ended_ || Terminating.exchange(true)) {
        return;
    }
    converter_->Stop();
    if (isRunning()) {
        // A child that was just being started when the stop came is not seen by it: stop again
        // until the thread has ended.
        auto* again = new QTimer(this);
        connect(again, &QTimer::timeout, this, [this] { converter_->Stop(); });
        connect(this, &QThread::finished, again, &QTimer::stop);
        again->start(kStopAgainMs);
    }
    {
        // A paused worker has to move on to end.
        const std::lock_guard guard(pauseLock_);
        paused_ = false;
        pauseChanged_.notify_all();
    }
    ReportStatus(TWorkerState::Terminating);
}

void TConverterThread::run() {
    QObject context;
    {
        const std::lock_guard guard(pauseLock_);
        threadContext_ = &context;
    }
    try {
        Body();
    } catch (const std::exception& error) {
        Log(QStringLiteral("TConverterThread: ") + ExceptionMessage(error));
    } catch (...) {
        Log(QStringLiteral("TConverterThread: unknown exception"));
    }
    const std::lock_guard guard(pauseLock_);
    threadContext_ = nullptr;
}

void TConverterThread::Body() {
    converter_->Executable = Executable;
    // The priority is not set here: the owner gives the start level before Resume, and a level
    // set while this thread starts up is the one the encoder gets.
    converter_->InputFile = InputFile;
    converter_->KnownInfo = StillValidInfo(InputFile, ReadInfo);
    converter_->SetOutputFolder(OutputFolder);
    converter_->Extension = Extension;
    converter_->OutputName = OutputName;

    HoldWhilePaused();
    ReportStatus(TWorkerState::Converting);
    HoldWhilePaused();

    bool ok = false;
    QString message;
    if (!Terminating) {
        try {
            ok = converter_->Encode();
        } catch (const std::exception& error) {
            message = ExceptionMessage(error);
        }
    }
    HoldWhilePaused();
    if (!ok && !Terminating) {
        ReportStatus(TWorkerState::Failed, LanguageText("cSEncodingFailed") +
                                               QStringLiteral("\r\n") + converter_->LastLine() +
                                               QStringLiteral("\r\n") + message);
    }
}

void TConverterThread::ReportStatus(TWorkerState state, const QString& error) {
    if (!OnStatus) {
        return;
    }
    HandToUi([this, state, &error] { OnStatus(*this, state, error); });
}

void TConverterThread::HandToUi(const std::function<void()>& step) {
    handOver_.Run([this, &step] {
        const bool outer = inStep_;
        inStep_ = true;
        try {
            step();
        } catch (...) {
            inStep_ = outer;
            throw;
        }
        inStep_ = outer;
    });
}

void TConverterThread::ProgressStep(int position, int duration) {
    if (Terminating) {
        return;
    }
    if (const std::optional<int> percent = ProgressPercent(position, duration)) {
        PostPercent(*percent);
    }
    PostRate(position, duration);
}

void TConverterThread::PostRate(int position, int duration) {
    if (!workClock_.isValid()) {
        workClock_.start();
    }
    const TJobRate rate = JobRateOf(position, duration, converter_->Speed(), workClock_.elapsed());
    if (rate == lastRate_ || !OnRate) {
        return;
    }
    lastRate_ = rate;
    PostToUiThread([handler = OnRate, node = Node, rate] { handler(node, rate); });
}

void TConverterThread::DoneStep() {
    PostPercent(100);
    if (!OnConverted) {
        return;
    }
    HandToUi([this] { OnConverted(*this); });
}

void TConverterThread::PostPercent(int percent) {
    if (lastPercent_.exchange(percent) == percent || !OnProgress) {
        return;
    }
    PostToUiThread([handler = OnProgress, node = Node, percent] { handler(node, percent); });
}

void TConverterThread::HoldWhilePaused() {
    std::unique_lock guard(pauseLock_);
    if (!paused_) {
        return;
    }
    // An encoder started after the pause was asked for is stopped here too.
    converter_->Pause();
    pauseChanged_.wait(guard, [this] { return !paused_; });
}

void TConverterThread::HandleEnd() {
    ReleaseCount();
    ended_ = true;
    if (OnEnded) {
        // The handler may delete this worker.
        OnEnded(*this);
    }
}

void TConverterThread::ReleaseCount() {
    if (counted_) {
        counted_ = false;
        --activeWorkers;
    }
}
