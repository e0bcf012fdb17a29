#pragma once

#include "engine/Redirector.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// Runs a program with parameters in a working folder, hands its output on as 8-bit text chunks,
// waits for it, or captures everything it wrote to one stream.
class TCmdRunner {
public:
    using TextHandler = std::function<void(TCmdRunner& sender, const QByteArray& text)>;

    TCmdRunner();

    QString Executable;
    QString Parameters;
    QString Directory;
    TextHandler OnOutput;
    TextHandler OnErrorOutput;

    // Gives the runner the working folder and the command line: the quoted executable, one blank
    // and the parameters.
    void Prepare();
    void Start();
    void Wait();
    // Runs the program to its end and returns what it wrote to standard error (or standard
    // output); the other stream still goes to its handler.
    QByteArray RunAndCapture(bool fromErrorStream);
    // The first half of RunAndCapture: starts the program collecting one stream; Wait, then
    // Captured() gives the text.
    void StartCapture(bool fromErrorStream);
    const QByteArray& Captured() const { return captured_; }
    // Kills the program with exit code 4.
    void Stop();
    bool SuspendProcess();
    bool ResumeProcess();

    int Priority() const { return runner_->Priority(); }
    bool SetPriority(int level) { return runner_->SetPriority(level); }
    bool IsActive() const { return runner_->Active(); }
    bool WasTerminated() const { return runner_->Terminated(); }
    uint32_t ExitCode() const { return runner_->ExitCode(); }
    TRedirector& Runner() { return *runner_; }

private:
    std::unique_ptr<TRedirector> runner_;
    QByteArray captured_;
};
