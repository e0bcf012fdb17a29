/*
 * Runs a child process on three pipes and lets one thread wait for its output, its end and a
 * wake-up together. The calls go CreatePipes, Start, CloseChildEnds, then rounds of WaitForEvent,
 * Available and Read until HasEnded, then Reap, and after it ExitCode and Killed. Where Start got
 * no process descriptor, the PID and a short poll interval take its place.
 */
#include "PipedChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// CreatePipes relies on this order: pipe i has its read end at 2 * i and its write end at 2 * i +
// 1, so the error pipe (2) takes 4 and 5.
enum Pipe { kStdinRead, kStdinWrite, kStdoutRead, kStdoutWrite, kStderrRead, kStderrWrite };

constexpr std::array<int, 2> kReadEnds{kStdoutRead, kStderrRead};

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        // With -1 stored, closing again does nothing, where the old number might by then name
        // another file.
        fd = -1;
    }
}

} // namespace

PipedChild::~PipedChild() {
    for (int& fd : pipes_) {
        CloseFd(fd);
    }
    CloseFd(pidFd_);
    CloseFd(wakeFd_);
}

bool PipedChild::CreatePipes(int bufferSize, int& failedPipe, int& error) {
    for (size_t i = 0; i < 3; ++i) {
        int ends[2];
        // O_CLOEXEC keeps these ends out of other programs started meanwhile; a write end held
        // there would delay the end of the output.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            failedPipe = static_cast<int>(i);
            error = errno;
            return false;
        }
        pipes_.at(i * 2) = ends[0];
        pipes_.at(i * 2 + 1) = ends[1];
        fcntl(ends[0], F_SETPIPE_SZ, bufferSize);
    }
    // Nothing reads this counter back, so after one Wake later waits return at once.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        failedPipe = 3;
        error = errno;
        return false;
    }
    return true;
}

int PipedChild::Start(SpawnRequest request) {
    request.stdinFd = pipes_[kStdinRead];
    request.stdoutFd = pipes_[kStdoutWrite];
    request.stderrFd = pipes_[kStderrWrite];
    const SpawnResult spawned = SpawnChild(request);
    if (spawned.error == 0) {
        pidFd_ = spawned.pidFd;
        pid_ = spawned.pid;
    }
    return spawned.error;
}

void PipedChild::CloseChildEnds() {
    CloseFd(pipes_[kStdinRead]);
    CloseFd(pipes_[kStdoutWrite]);
    CloseFd(pipes_[kStderrWrite]);
}

void PipedChild::CloseOutputs() {
    CloseFd(pipes_[kStdoutRead]);
    CloseFd(pipes_[kStderrRead]);
}

void PipedChild::CloseInput() {
    CloseFd(pipes_[kStdinWrite]);
}

int PipedChild::WaitForEvent(bool endSeen) {
    std::vector<pollfd> fds;
    for (size_t i = 0; i < kReadEnds.size(); ++i) {
        if (open_.at(i)) {
            fds.push_back({pipes_.at(static_cast<size_t>(kReadEnds.at(i))), POLLIN, 0});
        }
    }
    if (!endSeen && pidFd_ >= 0) {
        fds.push_back({pidFd_, POLLIN, 0});
    }
    fds.push_back({wakeFd_, POLLIN, 0});
    // Without a process descriptor the end is looked for every few milliseconds.
    const int timeout = endSeen ? 0 : (pidFd_ >= 0 ? -1 : 5);
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

void PipedChild::Wake() const {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
    }
}

int PipedChild::Available(Stream stream) {
    const int fd = pipes_.at(static_cast<size_t>(kReadEnds.at(stream)));
    int count = 0;
    // Waiting bytes come before a hang-up: a pipe left with 10 bytes reports 10 and stays open.
    if (fd >= 0 && ioctl(fd, FIONREAD, &count) == 0 && count > 0) {
        return count;
    }
    pollfd p{fd, POLLIN, 0};
    if (fd < 0 || (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0)) {
        open_.at(stream) = false;
    }
    return 0;
}

ssize_t PipedChild::Read(Stream stream, char* buffer, size_t count) const {
    const int fd = pipes_.at(static_cast<size_t>(kReadEnds.at(stream)));
    ssize_t n;
    do {
        n = read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

bool PipedChild::HasEnded() const {
    if (pidFd_ >= 0) {
        pollfd p{pidFd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
    siginfo_t info{};
    // WNOWAIT leaves the status for Reap. waitid also returns 0 while the child still runs, and
    // si_pid tells the two apart.
    return waitid(P_PID, static_cast<id_t>(pid_.load()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
}

void PipedChild::Kill() const {
    const pid_t child = pid_.load();
    if (child <= 0 || reaped_.load()) {
        return;
    }
#ifdef SYS_pidfd_send_signal
    // The descriptor names this very child, while a PID can be reused after reaping; the PID
    // serves when there is no descriptor or the call fails.
    if (pidFd_ >= 0 && syscall(SYS_pidfd_send_signal, pidFd_, SIGKILL, nullptr, 0) == 0) {
        return;
    }
#endif
    kill(child, SIGKILL);
}

void PipedChild::Reap() {
    if (reaped_.load()) {
        return;
    }
    int status = 0;
    while (waitpid(pid_.load(), &status, 0) < 0 && errno == EINTR) {
    }
    waitStatus_ = status;
    reaped_ = true;
}

// Call it after Reap: before that, the zero status reads as exit code 0. A child ended by signal 9
// gives 137, and so does one that exits with 137; Killed tells them apart.
uint32_t PipedChild::ExitCode() const {
    if (WIFEXITED(waitStatus_)) {
        return static_cast<uint32_t>(WEXITSTATUS(waitStatus_));
    }
    if (WIFSIGNALED(waitStatus_)) {
        return 128U + static_cast<uint32_t>(WTERMSIG(waitStatus_));
    }
    return 0;
}

bool PipedChild::Killed() const {
    return WIFSIGNALED(waitStatus_) && WTERMSIG(waitStatus_) == SIGKILL;
}
