#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

// Keeps the UI thread's events running until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Handles what is already queued for the UI thread and what that queues in turn, to the given
// depth: each round waits for a marker queued behind everything queued so far. For checking that
// something did not follow from what has already happened, without waiting a fixed time.
inline bool SettleEvents(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        const auto reached = std::make_shared<bool>(false);
        QTimer::singleShot(0, [reached] { *reached = true; });
        if (!WaitUntil([&reached] { return *reached; })) {
            return false;
        }
    }
    return true;
}

// Runs a job on a thread of its own while the UI thread keeps handling events; returns when the
// job has finished.
inline void RunOnWorker(const std::function<void()>& job) {
    const std::unique_ptr<QThread> thread(QThread::create(job));
    thread->start();
    WaitUntil([&thread] { return thread->isFinished(); }, 120000);
    thread->wait();
}
