#pragma once

#include "platform/InstanceServer.h"
#include "platform/InstanceSocket.h"

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class TFileLock;
class TInstanceClient;

// One command to hand to the running instance.
struct TOutgoingCommand {
    quint32 Id = 0;
    QString Text;
};

// Decides whether this process is the running instance of a product for its user or hands its
// commands to the one that runs.
//
// A start connects to the instance socket. When nothing answers it tries to take the instance
// lock (flock, released by the system when the holder ends): the holder is the running instance
// or about to be, so without the lock it keeps trying to connect. With the lock it tries once
// more, removes a stale socket and listens, and keeps the lock for its lifetime. So two starts at
// the same moment give one running instance, and a socket is only ever removed when its owner
// has ended.
class TSingleInstance {
public:
    enum class TResult { Primary, Forwarded, Failed };

    // `paths` empty: the default place for `product` (DefaultInstancePaths).
    explicit TSingleInstance(QString product, std::optional<TInstancePaths> paths = std::nullopt);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // A command the running instance answered with something else than handled.
    struct TRefusal {
        TOutgoingCommand Command;
        quint32 Reply = 0;
    };

    // Forwarded: every command reached the running instance (none is fine); Refused() lists those
    // it did not handle, and one refused command never keeps the rest from being sent. Primary:
    // this process listens now; Server() receives. Failed: ErrorText() says why; nothing listens,
    // or the connection broke before every command was answered.
    TResult Start(const QList<TOutgoingCommand>& commands);
    QString ErrorText() const { return error_; }
    const QList<TRefusal>& Refused() const { return refused_; }
    QString SocketPath() const { return paths_ ? paths_->Socket : QString(); }

    // The receiver, while this process is the running instance; otherwise null.
    TInstanceServer* Server() const { return server_.get(); }

    // Ends a Start that waits for the running instance, from any thread (a signal's stop hook):
    // Start then gives Failed at once, with nothing more sent.
    void Interrupt();

    // How long a start keeps trying to reach an instance that holds the lock but does not (yet)
    // listen, for instance one that is just starting.
    static constexpr int kReachTimeoutMs = 10000;
    // How long a start waits for the running instance to answer one command; a stopped or hung
    // instance must not keep it forever. The environment variable QUORELL_ANSWER_TIMEOUT_MS sets
    // another time (tests).
    static constexpr int kAnswerTimeoutMs = 10000;
    void SetAnswerTimeout(int ms) { answerTimeoutMs_ = ms; }

private:
    // The client in use, reachable by Interrupt() while it lives.
    class TActiveClient;

    TResult Forward(TInstanceClient& client, const QList<TOutgoingCommand>& commands);
    TResult Fail(const QString& error);

    QString product_;
    std::optional<TInstancePaths> paths_;
    QString error_;
    QList<TRefusal> refused_;
    int answerTimeoutMs_;
    std::mutex clientLock_;
    TInstanceClient* client_ = nullptr;
    std::atomic<bool> interrupted_{false};
    // Declared before the server, so the server (whose closing removes the socket file) goes first.
    std::unique_ptr<TFileLock> lock_;
    std::unique_ptr<TInstanceServer> server_;
};
