#include "MediaQueries.h"

#include "engine/VideoConverter.h"
#include "platform/UiHandOver.h"
#include "support/DebugLog.h"
#include "support/Error.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace {

constexpr int kWaitStepMs = 10;

constexpr auto kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Receives the wake-ups that query threads post, each under the queries' lock. A wake-up is a plain
// event that carries nothing: what it is about is read under that lock. The lock is taken before
// the event is looked at, so everything the posting thread did is seen, also by a checker that
// cannot follow the event queue.
class TWakeTarget : public QObject {
public:
    TWakeTarget(std::mutex& postLock, std::function<void()> onWake)
        : m_postLock(postLock), m_onWake(std::move(onWake)) {}

    bool event(QEvent* event) override {
        { const std::lock_guard guard(m_postLock); }
        if (event->type() != kWakeEvent) {
            return QObject::event(event);
        }
        m_onWake();
        return true;
    }

private:
    std::mutex& m_postLock;
    std::function<void()> m_onWake;
};

void PostWake(QObject* target) {
    // The event loop owns a posted event.
    QCoreApplication::postEvent(target,
                                new QEvent(kWakeEvent)); // NOLINT(cppcoreguidelines-owning-memory)
}

} // namespace

TFileStamp FileStampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    constexpr int64_t kNsPerSecond = 1000000000;
    return {static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * kNsPerSecond + info.st_mtim.tv_nsec};
}

std::optional<TVideoInfo> StillValidInfo(const QString& path,
                                         const std::optional<TReadMediaInfo>& read) {
    if (!read || !read->Stamp.Valid() || FileStampOf(path) != read->Stamp) {
        return std::nullopt;
    }
    return read->Info;
}

int TMediaQueries::DefaultWorkers() {
    return std::max(1, QThread::idealThreadCount());
}

TMediaQueries::TMediaQueries(const QString& encoder, const QStringList& files, int workers)
    : encoder_(encoder), slots_(static_cast<size_t>(files.size())) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].Result.File = files[static_cast<qsizetype>(i)];
    }
    const int threads = std::min(std::max(workers, 1), Count());
    for (int i = 0; i < threads; ++i) {
        threads_.emplace_back(QThread::create([this] { Work(); }));
        threads_.back()->start();
    }
}

TMediaQueries::~TMediaQueries() {
    // Nothing is handed out during the destruction.
    onWake_ = nullptr;
    {
        const std::lock_guard guard(lock_);
        wake_ = nullptr;
    }
    Cancel();
    WaitForThreads();
    // The threads wrote their last results under the lock; taking it once more orders those
    // writes before the results go, also where the threads' end is told through a wait that a
    // checker cannot follow.
    const std::lock_guard guard(lock_);
}

void TMediaQueries::Start(TTakeHandler take, std::function<void()> finished) {
    startWake_ = std::make_unique<TWakeTarget>(lock_, [this] { Wake(); });
    onWake_ = [this, take = std::move(take), finished = std::move(finished),
               told = false]() mutable {
        while (std::optional<TResult> result = TakeNext()) {
            take(std::move(*result));
        }
        if (!told && Finished()) {
            told = true;
            if (finished) {
                finished();
            }
        }
    };
    const std::lock_guard guard(lock_);
    wake_ = startWake_.get();
    // Results that are there already (or no files at all) are handed out from the loop too.
    PostWake(wake_);
}

void TMediaQueries::WaitForThreads() {
    // The end of a query is handled on the UI thread: waiting there keeps its events running.
    const bool ui = IsUiThread() && QCoreApplication::instance() != nullptr;
    for (const std::unique_ptr<QThread>& thread : threads_) {
        while (!thread->wait(ui ? kWaitStepMs : ULONG_MAX)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitStepMs);
        }
    }
}

void TMediaQueries::Work() {
    for (;;) {
        // The query's own thread reads the encoder: nothing of it goes through the UI thread.
        TVideoConverter::Callbacks ownThread;
        ownThread.ReadOnOwnThread = true;
        TVideoConverter converter(ownThread);
        if (!encoder_.isEmpty()) {
            converter.Executable = encoder_;
        }
        size_t index = 0;
        QString file;
        {
            const std::lock_guard guard(lock_);
            if (cancelled_ || nextToStart_ >= slots_.size()) {
                return;
            }
            index = nextToStart_++;
            slots_[index].Running = &converter;
            file = slots_[index].Result.File;
        }
        TReadMediaInfo read;
        // Taken before the query: a file that changes while it is read has another stamp later.
        read.Stamp = FileStampOf(file);
        bool ok = false;
        try {
            ok = converter.GetVideoInfo(file, read.Info);
            // What decides whether a stream can be copied is read here too, once.
            if (ok && !converter.WasTerminated()) {
                converter.ReadStreams(file, read.Info.Streams);
            }
        } catch (const std::exception& error) {
            Log(QStringLiteral("GetVideoInfo failed: ") + ExceptionMessage(error));
        }
        const std::lock_guard guard(lock_);
        TSlot& slot = slots_[index];
        slot.Running = nullptr;
        slot.Ended = true;
        slot.Result.Ok = ok && !converter.WasTerminated();
        slot.Result.Read = std::move(read);
        ++done_;
        if (wake_ != nullptr) {
            // Posted under the lock: Run forgets its object under the same lock before it goes.
            PostWake(wake_);
        }
    }
}

void TMediaQueries::Wake() {
    // A wake-up can still arrive after Run has stopped listening.
    if (onWake_) {
        onWake_();
    }
}

void TMediaQueries::Run(const TTakeHandler& take, const TProgressHandler& progress) {
    QEventLoop loop;
    TWakeTarget wake(lock_, [this] { Wake(); });
    int reported = -1;
    // A handler that handles events itself may wake this again inside a step: the step then goes
    // round once more instead of starting inside itself, so results are taken one after another.
    bool inStep = false;
    bool again = false;
    const auto step = [&] {
        if (inStep) {
            again = true;
            return;
        }
        inStep = true;
        do {
            again = false;
            while (std::optional<TResult> result = TakeNext()) {
                take(std::move(*result));
            }
            if (const int done = Done(); progress && done != reported) {
                reported = done;
                progress(done);
            }
        } while (again);
        inStep = false;
        if (Finished()) {
            loop.quit();
        }
    };
    onWake_ = step;
    {
        const std::lock_guard guard(lock_);
        wake_ = &wake;
    }
    step();
    if (!Finished()) {
        loop.exec();
    }
    {
        const std::lock_guard guard(lock_);
        wake_ = nullptr;
    }
    onWake_ = nullptr;
    // The loop also ends when the application is told to quit.
    if (!Finished()) {
        Cancel();
    }
    // Nothing runs any more once this returns, after a cancel too.
    WaitForThreads();
}

std::optional<TMediaQueries::TResult> TMediaQueries::TakeNext() {
    const std::lock_guard guard(lock_);
    if (cancelled_ || nextToTake_ >= slots_.size() || !slots_[nextToTake_].Ended) {
        return std::nullopt;
    }
    return std::move(slots_[nextToTake_++].Result);
}

bool TMediaQueries::Finished() const {
    const std::lock_guard guard(lock_);
    return cancelled_ || nextToTake_ >= slots_.size();
}

int TMediaQueries::Done() const {
    const std::lock_guard guard(lock_);
    return done_;
}

void TMediaQueries::Cancel() {
    const std::lock_guard guard(lock_);
    cancelled_ = true;
    for (TSlot& slot : slots_) {
        if (slot.Running != nullptr) {
            slot.Running->Stop();
        }
    }
    if (wake_ != nullptr) {
        PostWake(wake_);
    }
}

bool TMediaQueries::Cancelled() const {
    const std::lock_guard guard(lock_);
    return cancelled_;
}
