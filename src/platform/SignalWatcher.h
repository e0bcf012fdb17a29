#pragma once

#include <QObject>
#include <functional>
#include <mutex>
#include <thread>

// Turns SIGINT, SIGTERM and SIGHUP into a stop request. One watcher per process, made at the very
// start of main so a stop is heard in every phase; the signals' default actions are restored when
// it goes.
//
// The handler marks the request (Requested(), readable from any thread at any time) and writes the
// signal's number into a pipe; a thread of the watcher reads it and
//  - calls the stop hook in force, on the watcher's thread, so a step that blocks the main thread
//    (an information query, for instance) can be ended,
//  - emits Signalled on the watcher's own thread once its event loop runs.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // True once a watched signal arrived (marked by the handler itself, so a check right after
    // the signal sees it).
    bool Requested() const;
    // The first signal that arrived, 0 before any.
    int SignalNumber() const;

    // Calls `stop` on the watcher's thread when a signal arrives while the hook is in force, and at
    // once (on the caller's thread) when one has already arrived. Hooks do not nest: a new one
    // replaces the one in force until it goes.
    class Hook {
    public:
        Hook(SignalWatcher& watcher, std::function<void()> stop);
        ~Hook();
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        SignalWatcher& watcher_;
        std::function<void()> previous_;
    };

signals:
    void Signalled(int signalNumber);

private:
    void Watch(int readEnd);

    std::mutex hookLock_;
    std::function<void()> hook_;
    int readEnd_ = -1;
    std::thread thread_;
};
