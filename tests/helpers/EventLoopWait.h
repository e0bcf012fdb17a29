#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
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

// Runs a job on a thread of its own while the UI thread keeps handling events; returns when the
// job has finished.
inline void RunOnWorker(const std::function<void()>& job) {
    const std::unique_ptr<QThread> thread(QThread::create(job));
    thread->start();
    WaitUntil([&thread] { return thread->isFinished(); }, 120000);
    thread->wait();
}
