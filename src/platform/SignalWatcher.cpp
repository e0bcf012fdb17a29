#include "SignalWatcher.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the self-pipe; the signal handler may touch nothing else.
volatile sig_atomic_t gSignalPipe =
    -1;            // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
int gReadEnd = -1; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void OnSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    if (gSignalPipe >= 0) {
        (void)!write(gSignalPipe, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    gReadEnd = ends[0];
    gSignalPipe = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (read(gReadEnd, &byte, 1) == 1) {
            emit Signalled(byte);
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

SignalWatcher::~SignalWatcher() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    const int writeEnd = gSignalPipe;
    gSignalPipe = -1;
    if (writeEnd >= 0) {
        close(writeEnd);
    }
    if (gReadEnd >= 0) {
        close(gReadEnd);
        gReadEnd = -1;
    }
}
