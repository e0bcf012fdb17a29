#include "Redirector.h"

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/PipedChild.h"
#include "platform/UiHandOver.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/StringUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <array>
#include <climits>
#include <condition_variable>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString WithErrno(const char* text, int error) {
    return QString::fromLatin1(text) + QString::number(error);
}

} // namespace

// The state of one started child, shared by the runner and its reader thread. The reader thread
// keeps it alive until it has reaped the child, also after the runner is gone.
struct TRedirector::Run {
    // Held while a step runs on the UI thread; the destructor takes it to detach the runner.
    std::mutex stepLock;
    TRedirector* owner = nullptr;

    PipedChild child;
    std::atomic<bool> active{false};
    std::atomic<bool> stop{false};
    // Set when the runner killed the child itself; the exit code then is the one it asked for.
    std::atomic<bool> killedBySelf{false};
    std::atomic<uint32_t> killCode{0};
    // Watched by the thread that started it, once that thread waits for it.
    bool watchedByOwner = false;
    bool watching = false;
    int available = 0;
    UiHandOver handOver;

    // Waiters of WaitWhileActive and the reader's error, guarded by waitLock.
    std::mutex waitLock;
    std::condition_variable ended;
    std::list<std::function<void()>> wakers;
    QString readerError;

    uint32_t ExitCodeOfChild() const {
        if (killedBySelf.load() && child.Killed()) {
            return killCode.load();
        }
        return child.ExitCode();
    }

    void SetInactive() {
        const std::lock_guard guard(waitLock);
        active = false;
        for (auto& wake : wakers) {
            wake();
        }
        ended.notify_all();
    }
};

TRedirector::TRedirector() = default;

std::shared_ptr<TRedirector::Run> TRedirector::CurrentRun() const {
    const std::lock_guard guard(runLock_);
    return run_;
}

TRedirector::~TRedirector() {
    const std::shared_ptr<Run> run = CurrentRun();
    if (!run || !run->active.load()) {
        return;
    }
    if (run->watchedByOwner) {
        // Started but never waited for: nobody else reaps it.
        run->child.Kill();
        run->child.CloseChildEnds();
        run->child.CloseOutputs();
        run->child.Reap();
        run->active = false;
        return;
    }
    {
        // No step runs on the runner from here on.
        const std::lock_guard guard(run->stepLock);
        run->owner = nullptr;
    }
    OnTerminated = nullptr;
    run->stop = true;
    run->handOver.Cancel();
    if (killOnDestroy_) {
        run->killedBySelf = true;
        run->killCode = 0;
        run->child.Kill();
    }
    run->child.Wake();
}

bool TRedirector::Active() const {
    const std::shared_ptr<Run> run = CurrentRun();
    return run && run->active.load();
}

int TRedirector::ProcessId() const {
    const std::shared_ptr<Run> run = CurrentRun();
    return run && run->active.load() ? static_cast<int>(run->child.Pid()) : 0;
}

uint32_t TRedirector::ExitCode() const {
    return exitCode_.load();
}

bool TRedirector::Terminated() const {
    return terminated_.load();
}

QString TRedirector::ReaderError() const {
    const std::shared_ptr<Run> run = CurrentRun();
    if (!run) {
        return {};
    }
    const std::lock_guard guard(run->waitLock);
    return run->readerError;
}

void TRedirector::KillChild(uint32_t exitCode) {
    const std::shared_ptr<Run> run = CurrentRun();
    if (run && run->active.load()) {
        run->killCode = exitCode;
        run->killedBySelf = true;
        run->child.Kill();
    }
}

void TRedirector::Fail(const QString& text) {
    KillChild(0);
    throw TError(text);
}

void TRedirector::SetCommandLine(const QString& value) {
    if (Active() && !SameTextAscii(value, commandLine_)) {
        Fail(QStringLiteral("Cannot change Commandline while process is active"));
    }
    commandLine_ = value;
}

void TRedirector::SetDirectory(const QString& value) {
    if (Active() && !SameTextAscii(value, directory_)) {
        Fail(QStringLiteral("Cannot change Directory while process is active"));
    }
    directory_ = value;
}

bool TRedirector::SetPriority(int level) {
    const std::lock_guard guard(priorityLock_);
    if (level == priority_.load()) {
        return true;
    }
    const std::shared_ptr<Run> run = CurrentRun();
    const pid_t pid = run && run->active.load() ? run->child.Pid() : 0;
    const bool accepted =
        pid > 0 ? SetProcessNice(pid, NiceForPriority(level)) : NiceAllowed(NiceForPriority(level));
    if (!accepted) {
        LogFmt(QStringLiteral("Priority %d refused; %d stays in force"),
               {QString::number(level), QString::number(priority_.load())});
        return false;
    }
    priority_ = level;
    return true;
}

void TRedirector::Terminate(uint32_t exitCode) {
    if (!Active()) {
        Fail(QStringLiteral("Cannot Terminate an inactive process"));
    }
    terminated_ = true;
    KillChild(exitCode);
}

void TRedirector::Execute() {
    terminated_ = false;
    if (Active()) {
        Fail(QStringLiteral("Process is already active"));
    }
    if (TrimControl(commandLine_).isEmpty()) {
        Fail(QStringLiteral("No commandline to run"));
    }

    auto run = std::make_shared<Run>();
    run->owner = this;
    static constexpr std::array<const char*, 4> kPipeErrors{
        "Error on STDIN pipe creation : ", "Error on STDOUT pipe creation : ",
        "Error on STDERR pipe creation : ", "Error creating process : "};
    int failedPipe = 0;
    int pipeError = 0;
    if (!run->child.CreatePipes(kPipeBufferSize, failedPipe, pipeError)) {
        throw TError(WithErrno(kPipeErrors.at(static_cast<size_t>(failedPipe)), pipeError));
    }

    SpawnRequest request;
    request.arguments = SplitCommandLine(commandLine_);
    request.directory = TrimControl(directory_).isEmpty() ? QString() : directory_;
    request.niceValue = NiceForPriority(priority_.load());

    // Published before the child starts, so the runner counts as active the moment it runs.
    {
        const std::lock_guard guard(runLock_);
        run_ = run;
    }
    if (watchOnCallingThread_) {
        run->watchedByOwner = true;
        if (const int error = run->child.Start(request); error != 0) {
            throw TError(WithErrno("Error creating process : ", error));
        }
        run->active = true;
        CheckStartPriority(run->child.Pid(), request.niceValue);
        return;
    }
    // The reader thread starts the child itself: the child is tied to the life of the thread that
    // started it, and the reader lives exactly as long as the child is watched.
    std::promise<int> started;
    std::future<int> result = started.get_future();
    std::thread reader([run, request, started = std::move(started)]() mutable {
        const int error = run->child.Start(request);
        if (error == 0) {
            run->active = true;
        }
        started.set_value(error);
        if (error == 0) {
            ReaderBody(run);
        }
    });
    const int error = result.get();
    if (error != 0) {
        reader.join();
        throw TError(WithErrno("Error creating process : ", error));
    }
    reader.detach();
    CheckStartPriority(run->child.Pid(), request.niceValue);
}

void TRedirector::CheckStartPriority(pid_t pid, int niceValue) {
    // The child sets its own priority before it runs the program; a refused raise leaves it at
    // the one it inherited, which is then the level in force.
    const int actual = ProcessNice(pid);
    if (actual != niceValue && actual != INT_MIN) {
        const std::lock_guard guard(priorityLock_);
        LogFmt(QStringLiteral("Priority %d refused for process %d"),
               {QString::number(priority_.load()), QString::number(pid)});
        priority_ = PriorityForNice(actual);
    }
}

void TRedirector::ReaderBody(const std::shared_ptr<Run>& run) {
    // The parent keeps only its own ends. The input pipe stays open and silent until the end.
    PipedChild& child = run->child;
    child.CloseChildEnds();
    static constexpr std::array<PipedChild::Stream, 2> kStreams{PipedChild::kOutput,
                                                                PipedChild::kError};
    bool ended = false;

    // A step handed to the UI thread (or run here when the owner watches the child itself);
    // false when the runner went away meanwhile.
    const auto handOver = [&run](const std::function<void(TRedirector&)>& step) {
        if (run->watchedByOwner) {
            const std::lock_guard guard(run->stepLock);
            step(*run->owner);
            return true;
        }
        return run->handOver.Run([&run, &step] {
            const std::lock_guard guard(run->stepLock);
            if (run->owner != nullptr) {
                step(*run->owner);
            }
        });
    };

    const auto readStep = [&run](PipedChild::Stream stream) {
        return [&run, stream](TRedirector& owner) {
            std::vector<char> buffer(static_cast<size_t>(run->available));
            const ssize_t n = run->child.Read(stream, buffer.data(), buffer.size());
            if (n < 0) {
                run->stop = true;
                owner.Fail(WithErrno(stream == PipedChild::kOutput ? "Error reading STDOUT pipe : "
                                                                   : "Error reading STDERR pipe : ",
                                     static_cast<int>(-n)));
            }
            const DataHandler& handler =
                stream == PipedChild::kOutput ? owner.OnData : owner.OnErrorData;
            if (handler && n > 0) {
                handler(owner, buffer.data(), static_cast<int>(n));
            }
        };
    };

    try {
        while (!run->stop.load()) {
            if (const int error = child.WaitForEvent(ended); error != 0) {
                throw TError(WithErrno("Error waiting for process : ", error));
            }
            if (run->stop.load()) {
                break;
            }
            bool idle = true;
            for (const PipedChild::Stream stream : kStreams) {
                if (!child.IsOpen(stream)) {
                    continue;
                }
                run->available = child.Available(stream);
                if (run->available > 0) {
                    idle = false;
                    if (!handOver(readStep(stream))) {
                        break;
                    }
                }
            }
            if (!ended && child.HasEnded()) {
                ended = true;
            }
            if (idle && ended) {
                break;
            }
        }
    } catch (const std::exception& error) {
        {
            const std::lock_guard guard(run->waitLock);
            run->readerError = ExceptionMessage(error);
        }
        child.Kill();
    }

    // Whatever is still unread is not wanted; a child still writing gets a broken pipe instead of
    // blocking on a full one.
    child.CloseOutputs();
    child.Reap();
    if (run->handOver.Cancelled()) {
        // The runner is gone: nobody waits for this child any more.
        run->active = false;
        return;
    }

    // The end step.
    const bool handled = handOver([&run](TRedirector& owner) {
        struct Inactive {
            Run& run;
            ~Inactive() { run.SetInactive(); }
        } inactive{*run};
        run->stop = true;
        owner.exitCode_ = run->ExitCodeOfChild();
        run->child.CloseInput();
        if (owner.OnTerminated) {
            owner.OnTerminated(owner);
        }
    });
    if (!handled) {
        run->active = false;
    }
}

void TRedirector::WaitWhileActive() {
    const std::shared_ptr<Run> run = CurrentRun();
    if (!run || !run->active.load()) {
        return;
    }
    if (run->watchedByOwner) {
        if (!run->watching) {
            run->watching = true;
            ReaderBody(run);
        }
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        std::unique_lock guard(run->waitLock);
        run->ended.wait(guard, [&run] { return !run->active.load(); });
        return;
    }
    QEventLoop loop;
    std::list<std::function<void()>>::iterator waker;
    {
        const std::lock_guard guard(run->waitLock);
        if (!run->active.load()) {
            return;
        }
        waker = run->wakers.insert(run->wakers.end(), [&loop] {
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
    }
    loop.exec();
    const std::lock_guard guard(run->waitLock);
    run->wakers.erase(waker);
}
