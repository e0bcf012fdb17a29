#pragma once

#include "joblist/RunProgress.h"
#include "widgets/CountdownDialog.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

class QWidget;

// What the program does when a run has ended by itself.
enum class TWhenDoneChoice { Nothing = 0, Quit = 1, Suspend = 2 };

// Carries out the When done choice at the end of a run that ended by itself: a quit is asked of
// the window; a suspend is announced with a countdown that Cancel calls off. The choice lasts
// until the program ends and is not stored.
class TWhenDone : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultCountdown{30000};

    // The announcement shows over the window.
    explicit TWhenDone(QWidget* window, QObject* parent = nullptr);

    void SetChoice(TWhenDoneChoice choice) { m_choice = choice; }
    TWhenDoneChoice Choice() const { return m_choice; }
    // What suspends the machine; without it a suspend is announced and nothing else happens.
    void SetSuspend(std::function<void()> suspend) { m_suspend = std::move(suspend); }
    void SetCountdown(std::chrono::milliseconds duration) { m_countdown = duration; }

    // The end of a run that was not stopped: acts on the choice, unless no job of the run
    // converted or failed.
    void OnRunEnded(const TRunCounts& counts);
    // A new run begins: an announced suspend is called off.
    void CallOff();
    // The announcement of a suspend while it is open, else null.
    TCountdownDialog* Countdown() const { return m_open; }

signals:
    // The program is to end the normal way, as Exit ends it.
    void QuitRequested();

private:
    void AnnounceSuspend();

    QPointer<QWidget> m_window;
    TWhenDoneChoice m_choice = TWhenDoneChoice::Nothing;
    std::function<void()> m_suspend;
    std::chrono::milliseconds m_countdown = DefaultCountdown;
    QPointer<TCountdownDialog> m_open;
};
