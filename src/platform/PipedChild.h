#pragma once

#include "platform/ChildProcess.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// One child process with its three standard streams on pipes, watched by one thread: that thread
// starts it, waits for output or its end, reads, and reaps it. Kill and Wake may come from any
// thread once the child runs.
class PipedChild {
public:
    enum Stream { kOutput = 0, kError = 1 };

    PipedChild() = default;
    ~PipedChild(); // closes every descriptor left open
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    // Makes the input, output and error pipes (in that order) and the wake-up descriptor. On
    // failure gives the index of the pipe that failed (3 for the wake-up) and the errno.
    bool CreatePipes(int bufferSize, int& failedPipe, int& error);

    // Starts the child on the pipes' child ends; the child is tied to the calling thread. Returns
    // 0, or the errno of the failed start.
    int Start(SpawnRequest request);
    pid_t Pid() const { return pid_.load(); }

    // Closes the parent's copies of the child's ends, so the output pipes report their end once
    // the child (and what it started) closed them.
    void CloseChildEnds();
    // Closes the reading ends of the output pipes; a child still writing gets a broken pipe.
    void CloseOutputs();
    // Closes the writing end of the input pipe.
    void CloseInput();

    // Waits until output is waiting, an output pipe or the child ends, or Wake is called; without
    // waiting when endSeen is set. Returns 0 or the errno of the wait.
    int WaitForEvent(bool endSeen);
    // Ends a WaitForEvent of the watching thread.
    void Wake() const;

    bool IsOpen(Stream stream) const { return open_.at(stream); }
    // The number of bytes waiting in the stream's pipe. A pipe found empty and closed by the
    // writer is no longer open afterwards.
    int Available(Stream stream);
    // Reads up to count bytes; the number read, or -errno.
    ssize_t Read(Stream stream, char* buffer, size_t count) const;

    // True once the child has ended (it may not be reaped yet).
    bool HasEnded() const;
    // Kills the child with SIGKILL unless it has already been reaped.
    void Kill() const;
    // Waits for the child's end and keeps its status.
    void Reap();
    // The exit code of the reaped child: its own, or 128 + the signal that ended it.
    uint32_t ExitCode() const;
    // True when the reaped child was ended by SIGKILL.
    bool Killed() const;

private:
    std::array<int, 6> pipes_{-1, -1, -1, -1, -1, -1};
    std::array<bool, 2> open_{true, true};
    int pidFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<pid_t> pid_{0};
    std::atomic<bool> reaped_{false};
    int waitStatus_ = 0;
};
