#include "SignalWatcher.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kWatched = {SIGINT, SIGTERM, SIGHUP};

// The write end of the self-pipe and the first signal heard; the signal handler touches nothing
// else. NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile sig_atomic_t gSignalPipe = -1;
std::atomic<int> gFirstSignal{0};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int number) {
    const int saved = errno;
    // Marked here, not by the watching thread, so a check right after the signal sees it.
    int none = 0;
    gFirstSignal.compare_exchange_strong(none, number);
    const auto byte = static_cast<unsigned char>(number);
    if (gSignalPipe >= 0) {
        (void)!write(gSignalPipe, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    // The handler must never block: a full pipe drops the byte, and the request it carries is
    // already known from the earlier ones.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    readEnd_ = ends[0];
    gSignalPipe = ends[1];
    thread_ = std::thread([this, readEnd = ends[0]] { Watch(readEnd); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kWatched) {
        sigaction(number, &action, nullptr);
    }
}

SignalWatcher::~SignalWatcher() {
    for (const int number : kWatched) {
        signal(number, SIG_DFL);
    }
    const int writeEnd = gSignalPipe;
    gSignalPipe = -1;
    if (writeEnd >= 0) {
        close(writeEnd); // the watching thread reads the end of the pipe and returns
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (readEnd_ >= 0) {
        close(readEnd_);
    }
}

void SignalWatcher::Watch(int readEnd) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = read(readEnd, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1) {
            return;
        }
        {
            const std::lock_guard guard(hookLock_);
            if (hook_) {
                hook_();
            }
        }
        const int number = byte;
        QMetaObject::invokeMethod(
            this, [this, number] { emit Signalled(number); }, Qt::QueuedConnection);
    }
}

bool SignalWatcher::Requested() const {
    return gFirstSignal.load() != 0;
}

int SignalWatcher::SignalNumber() const {
    return gFirstSignal.load();
}

SignalWatcher::Hook::Hook(SignalWatcher& watcher, std::function<void()> stop) : watcher_(watcher) {
    {
        const std::lock_guard guard(watcher_.hookLock_);
        previous_ = std::exchange(watcher_.hook_, stop);
    }
    if (watcher_.Requested()) {
        stop();
    }
}

SignalWatcher::Hook::~Hook() {
    const std::lock_guard guard(watcher_.hookLock_);
    watcher_.hook_ = std::move(previous_);
}
