#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>

// Runs one console program as a child process with its standard streams on pipes. A reader thread
// watches the pipes and the child's end; every read, every output handler and the end step run on
// the UI thread, which the reader waits for. Every byte the child wrote reaches its handler before
// the end is handled.
class TRedirector {
public:
    using DataHandler = std::function<void(TRedirector& sender, const char* buffer, int count)>;
    using TerminatedHandler = std::function<void(TRedirector& sender)>;

    static constexpr int kPipeBufferSize = 16384;

    TRedirector();
    ~TRedirector();
    TRedirector(const TRedirector&) = delete;
    TRedirector& operator=(const TRedirector&) = delete;

    // Starts the child. Raises TError with the runner's fixed texts.
    void Execute();
    // Kills the child; its exit code becomes the given code and Terminated() is set.
    void Terminate(uint32_t exitCode);
    // Returns when the child's end has been handled, or early when the calling thread's event loop
    // is told to quit. The calling thread's events keep running meanwhile.
    void WaitWhileActive();

    bool Active() const;
    int ProcessId() const;
    uint32_t ExitCode() const;
    bool Terminated() const;

    QString CommandLine() const { return commandLine_; }
    void SetCommandLine(const QString& value);
    QString Directory() const { return directory_; }
    void SetDirectory(const QString& value);
    // The level in force: the one asked for, unless the system refused it.
    int Priority() const { return priority_; }
    // False when the system refuses the level (raising the priority without the privilege); the
    // level in force then stays.
    bool SetPriority(int level);
    // With true, the thread that calls Execute watches the child itself: the child is started on
    // it, and its WaitWhileActive reads the output and runs every handler and the end step there
    // (no reader thread, nothing handed to the UI thread). Set before Execute; Execute and
    // WaitWhileActive are then called on the same thread, which outlives the child.
    void SetWatchOnCallingThread(bool value) { watchOnCallingThread_ = value; }
    bool KillOnDestroy() const { return killOnDestroy_; }
    void SetKillOnDestroy(bool value) { killOnDestroy_ = value; }

    // The error that ended the reader early (a failed pipe read, a failing handler); empty when
    // the last child's end was handled normally.
    QString ReaderError() const;

    DataHandler OnData;
    DataHandler OnErrorData;
    TerminatedHandler OnTerminated;

private:
    struct Run;
    friend struct Run;

    [[noreturn]] void Fail(const QString& text);
    std::shared_ptr<Run> CurrentRun() const;
    void KillChild(uint32_t exitCode);
    static void ReaderBody(const std::shared_ptr<Run>& run);
    void CheckStartPriority(pid_t pid, int niceValue);

    // The current child's state; read from any thread, replaced by Execute.
    mutable std::mutex runLock_;
    std::shared_ptr<Run> run_;
    QString commandLine_;
    QString directory_;
    std::mutex priorityLock_;
    std::atomic<int> priority_{0};
    bool killOnDestroy_ = false;
    bool watchOnCallingThread_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<uint32_t> exitCode_{0};
};
