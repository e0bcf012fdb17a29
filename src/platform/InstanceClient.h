#pragma once

#include <QString>

// The sending end of the instance socket: a blocking connection, for a start that hands its
// commands to the running instance and ends.
class TInstanceClient {
public:
    TInstanceClient() = default;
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

    // Sends one command and waits for its answer code, however long the receiver takes; false
    // with `error` set when the frame cannot be sent or the receiver ends the connection first.
    bool Send(quint32 id, const QString& text, quint32& reply, QString& error);

private:
    int fd_ = -1;
};
