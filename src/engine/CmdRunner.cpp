/*
 * Drives a TRedirector: Prepare copies the folder and command line into it, Start or StartCapture
 * launches it, and its callbacks forward chunks to the public handlers or collect them in
 * captured_. Executable, Parameters and Directory must be set before launching.
 */
#include "CmdRunner.h"

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"

#include <chrono>
#include <thread>

TCmdRunner::TCmdRunner() : runner_(std::make_unique<TRedirector>()) {
    runner_->SetKillOnDestroy(true);
    // OnOutput is looked up for each chunk, so it may be bound after construction.
    runner_->OnData = [this](TRedirector&, const char* buffer, int count) {
        if (OnOutput) {
            OnOutput(*this, QByteArray(buffer, count));
        }
    };
    runner_->OnErrorData = [this](TRedirector&, const char* buffer, int count) {
        if (OnErrorOutput) {
            OnErrorOutput(*this, QByteArray(buffer, count));
        }
    };
}

void TCmdRunner::Prepare() {
    runner_->SetDirectory(Directory);
    // Only the executable is quoted; Parameters goes in as it is, so arguments with blanks must
    // arrive already quoted.
    runner_->SetCommandLine(QuoteArgument(Executable) + ' ' + Parameters);
}

void TCmdRunner::Start() {
    Prepare();
    runner_->Execute();
}

void TCmdRunner::Wait() {
    runner_->WaitWhileActive();
}

QByteArray TCmdRunner::RunAndCapture(bool fromErrorStream) {
    StartCapture(fromErrorStream);
    runner_->WaitWhileActive();
    return captured_;
}

void TCmdRunner::StartCapture(bool fromErrorStream) {
    Prepare();
    captured_.clear();
    TRedirector::DataHandler capture = [this](TRedirector&, const char* buffer, int count) {
        captured_.append(buffer, count);
    };
    // The collector replaces the forwarding callback, so the public handler gets nothing from the
    // captured stream.
    if (fromErrorStream) {
        runner_->OnErrorData = std::move(capture);
    } else {
        runner_->OnData = std::move(capture);
    }
    runner_->Execute();
}

void TCmdRunner::Stop() {
    runner_->Terminate(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool TCmdRunner::SuspendProcess() {
    // The flag picks the direction: false suspends, true resumes.
    return SuspendResumeProcess(runner_->ProcessId(), false);
}

bool TCmdRunner::ResumeProcess() {
    return SuspendResumeProcess(runner_->ProcessId(), true);
}
