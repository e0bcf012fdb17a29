#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <atomic>

// The sending end of the instance socket: a blocking connection, for a start that hands its
// commands to the running instance and ends.
class TInstanceClient {
public:
    TInstanceClient();
    ~TInstanceClient();
    TInstanceClient(const TInstanceClient&) = delete;
    TInstanceClient& operator=(const TInstanceClient&) = delete;

    enum class TConnect {
        Connected,
        NotRunning, // no socket, a socket nobody listens on, or a leftover file of ours
        Failed      // a socket of another user, or the connection failed otherwise
    };
    // Connects after checking that the socket file is a socket of our own user, then checks that
    // the listening process runs as our user too.
    TConnect Connect(const QString& socketPath, QString& error);

    // Sends one command and waits for its answer code, at most timeoutMs from the start of the
    // sending; false with `error` set when the frame cannot be sent, the receiver ends the
    // connection first, no answer came in time or Interrupt() was called.
    bool Send(quint32 id, const QString& text, quint32& reply, QString& error, int timeoutMs);

    // Ends a Send that waits, from any thread; every later Send fails at once.
    void Interrupt();
    bool Interrupted() const { return interrupted_.load(); }

private:
    // Waits until the socket is ready for `events` or the deadline passes; false on time-out,
    // interruption or a failure (errno set).
    bool WaitFor(short events, const QDeadlineTimer& deadline);

    int fd_ = -1;
    // The read end wakes a waiting Send; the write end is written by Interrupt().
    int wake_[2] = {-1, -1};
    std::atomic<bool> interrupted_{false};
};
