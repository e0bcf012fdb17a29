#include "Redirector.h"

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/UiHandOver.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/StringUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <list>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum Pipe { kStdinRead, kStdinWrite, kStdoutRead, kStdoutWrite, kStderrRead, kStderrWrite };

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

QString WithErrno(const char* text, int error) {
    return QString::fromLatin1(text) + QString::number(error);
}

int Available(int fd) {
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

} // namespace

// The state of one started child, shared by the runner and its reader thread. The reader thread
// keeps it alive until it has reaped the child, also after the runner is gone.
struct TRedirector::Run {
    // Held while a step runs on the UI thread; the destructor takes it to detach the runner.
    std::mutex stepLock;
    TRedirector* owner = nullptr;

    std::array<int, 6> pipes{-1, -1, -1, -1, -1, -1};
    int pidFd = -1;
    int wakeFd = -1;
    std::atomic<pid_t> pid{0};
    std::atomic<bool> active{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> reaped{false};
    // Set when the runner killed the child itself; the exit code then is the one it asked for.
    std::atomic<bool> killedBySelf{false};
    std::atomic<uint32_t> killCode{0};
    int waitStatus = 0;
    int available = 0;
    UiHandOver handOver;

    // Waiters of WaitWhileActive and the reader's error, guarded by waitLock.
    std::mutex waitLock;
    std::condition_variable ended;
    std::list<std::function<void()>> wakers;
    QString readerError;

    ~Run() {
        for (int& fd : pipes) {
            CloseFd(fd);
        }
        CloseFd(pidFd);
        CloseFd(wakeFd);
    }

    void Wake() const {
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            (void)!write(wakeFd, &one, sizeof one);
        }
    }

    void Kill() const {
        const pid_t child = pid.load();
        if (child <= 0 || reaped.load()) {
            return;
        }
#ifdef SYS_pidfd_send_signal
        if (pidFd >= 0 && syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0) == 0) {
            return;
        }
#endif
        kill(child, SIGKILL);
    }

    void Reap() {
        if (reaped.load()) {
            return;
        }
        int status = 0;
        while (waitpid(pid.load(), &status, 0) < 0 && errno == EINTR) {
        }
        waitStatus = status;
        reaped = true;
    }

    bool ChildEnded() {
        if (pidFd >= 0) {
            pollfd p{pidFd, POLLIN, 0};
            return poll(&p, 1, 0) > 0;
        }
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid.load()), &info, WEXITED | WNOHANG | WNOWAIT) ==
                   0 &&
               info.si_pid != 0;
    }

    uint32_t ExitCodeOfStatus() const {
        if (killedBySelf.load() && WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL) {
            return killCode.load();
        }
        if (WIFEXITED(waitStatus)) {
            return static_cast<uint32_t>(WEXITSTATUS(waitStatus));
        }
        if (WIFSIGNALED(waitStatus)) {
            return 128U + static_cast<uint32_t>(WTERMSIG(waitStatus));
        }
        return 0;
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
        run->Kill();
    }
    run->Wake();
}

bool TRedirector::Active() const {
    const std::shared_ptr<Run> run = CurrentRun();
    return run && run->active.load();
}

int TRedirector::ProcessId() const {
    const std::shared_ptr<Run> run = CurrentRun();
    return run && run->active.load() ? static_cast<int>(run->pid.load()) : 0;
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
        run->Kill();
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
    const pid_t pid = run && run->active.load() ? run->pid.load() : 0;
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
    static constexpr std::array<const char*, 3> kPipeErrors{
        "Error on STDIN pipe creation : ", "Error on STDOUT pipe creation : ",
        "Error on STDERR pipe creation : "};
    for (size_t i = 0; i < 3; ++i) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            throw TError(WithErrno(kPipeErrors.at(i), errno));
        }
        run->pipes.at(i * 2) = ends[0];
        run->pipes.at(i * 2 + 1) = ends[1];
        fcntl(ends[0], F_SETPIPE_SZ, kPipeBufferSize);
    }
    run->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->wakeFd < 0) {
        throw TError(WithErrno("Error creating process : ", errno));
    }

    SpawnRequest request;
    request.arguments = SplitCommandLine(commandLine_);
    request.directory = TrimControl(directory_).isEmpty() ? QString() : directory_;
    request.niceValue = NiceForPriority(priority_.load());
    request.stdinFd = run->pipes[kStdinRead];
    request.stdoutFd = run->pipes[kStdoutWrite];
    request.stderrFd = run->pipes[kStderrWrite];

    // Published before the child starts, so the runner counts as active the moment it runs.
    {
        const std::lock_guard guard(runLock_);
        run_ = run;
    }
    // The reader thread starts the child itself: the child is tied to the life of the thread that
    // started it, and the reader lives exactly as long as the child is watched.
    std::promise<SpawnResult> started;
    std::future<SpawnResult> result = started.get_future();
    std::thread reader([run, request, started = std::move(started)]() mutable {
        const SpawnResult spawned = SpawnChild(request);
        if (spawned.error == 0) {
            run->pid = spawned.pid;
            run->pidFd = spawned.pidFd;
            run->active = true;
        }
        started.set_value(spawned);
        if (spawned.error == 0) {
            ReaderBody(run);
        }
    });
    const SpawnResult spawned = result.get();
    if (spawned.error != 0) {
        reader.join();
        throw TError(WithErrno("Error creating process : ", spawned.error));
    }
    reader.detach();

    // The child sets its own priority before it runs the program; a refused raise leaves it at
    // the one it inherited, which is then the level in force.
    const int actual = ProcessNice(spawned.pid);
    if (actual != request.niceValue && actual != INT_MIN) {
        const std::lock_guard guard(priorityLock_);
        LogFmt(QStringLiteral("Priority %d refused for process %d"),
               {QString::number(priority_.load()), QString::number(spawned.pid)});
        priority_ = PriorityForNice(actual);
    }
}

void TRedirector::ReaderBody(const std::shared_ptr<Run>& run) {
    // The parent keeps only its own ends, so a pipe reports its end once the child (and anything
    // it started) has closed it. The input pipe stays open and silent until the end.
    CloseFd(run->pipes[kStdinRead]);
    CloseFd(run->pipes[kStdoutWrite]);
    CloseFd(run->pipes[kStderrWrite]);

    std::array<bool, 2> open{true, true};
    static constexpr std::array<int, 2> kStreams{kStdoutRead, kStderrRead};
    bool ended = false;

    // A step handed to the UI thread; false when the runner went away meanwhile.
    const auto handOver = [&run](const std::function<void(TRedirector&)>& step) {
        return run->handOver.Run([&run, &step] {
            const std::lock_guard guard(run->stepLock);
            if (run->owner != nullptr) {
                step(*run->owner);
            }
        });
    };

    const auto readStep = [&run](int stream) {
        return [&run, stream](TRedirector& owner) {
            const int fd = run->pipes.at(static_cast<size_t>(stream));
            std::vector<char> buffer(static_cast<size_t>(run->available));
            ssize_t n;
            do {
                n = read(fd, buffer.data(), buffer.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                const int error = errno;
                run->stop = true;
                owner.Fail(WithErrno(stream == kStdoutRead ? "Error reading STDOUT pipe : "
                                                           : "Error reading STDERR pipe : ",
                                     error));
            }
            const DataHandler& handler = stream == kStdoutRead ? owner.OnData : owner.OnErrorData;
            if (handler && n > 0) {
                handler(owner, buffer.data(), static_cast<int>(n));
            }
        };
    };

    try {
        while (!run->stop.load()) {
            std::vector<pollfd> fds;
            for (size_t i = 0; i < kStreams.size(); ++i) {
                if (open.at(i)) {
                    fds.push_back({run->pipes.at(static_cast<size_t>(kStreams.at(i))), POLLIN, 0});
                }
            }
            if (!ended && run->pidFd >= 0) {
                fds.push_back({run->pidFd, POLLIN, 0});
            }
            fds.push_back({run->wakeFd, POLLIN, 0});
            // Without a process descriptor the end is looked for every few milliseconds.
            const int timeout = ended ? 0 : (run->pidFd >= 0 ? -1 : 5);
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                throw TError(WithErrno("Error waiting for process : ", errno));
            }
            if (run->stop.load()) {
                break;
            }

            bool idle = true;
            for (size_t i = 0; i < kStreams.size(); ++i) {
                if (!open.at(i)) {
                    continue;
                }
                const int fd = run->pipes.at(static_cast<size_t>(kStreams.at(i)));
                run->available = Available(fd);
                if (run->available > 0) {
                    idle = false;
                    if (!handOver(readStep(kStreams.at(i)))) {
                        break;
                    }
                } else {
                    pollfd p{fd, POLLIN, 0};
                    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) {
                        open.at(i) = false;
                    }
                }
            }
            if (!ended && run->ChildEnded()) {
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
        run->Kill();
    }

    // Whatever is still unread is not wanted; a child still writing gets a broken pipe instead of
    // blocking on a full one.
    CloseFd(run->pipes[kStdoutRead]);
    CloseFd(run->pipes[kStderrRead]);
    run->Reap();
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
        owner.exitCode_ = run->ExitCodeOfStatus();
        CloseFd(run->pipes[kStdinWrite]);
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
