#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// True on the thread of the application object (or when there is no application object).
bool IsUiThread();

// Hands steps to the UI thread and waits until each has run there; an exception raised by a step
// is raised again in the waiting thread. On the UI thread itself a step runs at once.
//
// Cancel() lets a waiting Run return without its step (a step that has already begun is waited
// for), and makes every later Run return false at once.
class UiHandOver {
public:
    UiHandOver();

    // True when the step ran; false when the hand-over was cancelled first.
    bool Run(std::function<void()> step);
    void Cancel();
    bool Cancelled() const;

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};

// Queues a step to the UI thread without waiting (a posted message).
void PostToUiThread(std::function<void()> step);
