/*
 * Runs a step on the application's thread by posting it to the event loop, while the calling
 * thread sleeps on a condition variable. The lock in Shared guards the cancel flag and the
 * progress of each call, so a cancel and the start of a step cannot overlap.
 */
#include "UiHandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

struct UiHandOver::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool cancelled = false;
};

namespace {

// Held by both the waiting thread and the posted step, since after a cancel Run returns before the
// step is taken from the queue.
struct Call {
    bool started = false;
    bool done = false;
    std::exception_ptr error;
};

} // namespace

bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

UiHandOver::UiHandOver() : d(std::make_shared<Shared>()) {}

bool UiHandOver::Run(std::function<void()> step) {
    if (Cancelled()) {
        return false;
    }
    if (IsUiThread()) {
        step();
        return true;
    }
    auto call = std::make_shared<Call>();
    auto shared = d;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, call, step = std::move(step)] {
            {
                const std::lock_guard guard(shared->lock);
                if (shared->cancelled) {
                    return;
                }
                // Set under the same lock as the cancel check: from here on Run waits for the
                // step, whatever Cancel does.
                call->started = true;
            }
            try {
                step();
            } catch (...) {
                // Kept for the waiting thread, as an exception must not pass through the event
                // loop.
                call->error = std::current_exception();
            }
            const std::lock_guard guard(shared->lock);
            call->done = true;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock guard(d->lock);
    d->changed.wait(guard, [&] { return call->done || (d->cancelled && !call->started); });
    if (!call->done) {
        return false;
    }
    if (call->error) {
        std::rethrow_exception(call->error);
    }
    return true;
}

void UiHandOver::Cancel() {
    const std::lock_guard guard(d->lock);
    d->cancelled = true;
    d->changed.notify_all();
}

bool UiHandOver::Cancelled() const {
    const std::lock_guard guard(d->lock);
    return d->cancelled;
}

void PostToUiThread(std::function<void()> step) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        step();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(step), Qt::QueuedConnection);
}
