#pragma once

#include "platform/RemoteFrame.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <map>

class QLocalServer;
class QLocalSocket;

// A command received from another process of the same user.
struct TReceivedCommand {
    quint32 Id = 0;
    QString Text;
    qint64 PeerPid = 0;
};

// Gives the answer code for a command (kRemoteHandled, kRemoteUnknownId, kRemoteRefused).
using TCommandHandler = std::function<quint32(const TReceivedCommand& command)>;

// The receiving end of the instance socket. It reads every connection without blocking the
// event loop, accepts only peers of the same user (SO_PEERCRED; others are logged and cut off),
// and hands each whole frame to the handler on the thread it lives on. Each frame is answered
// after the handler has returned, in the order the frames came; several frames may share one
// connection. Frames that come before a handler is set wait for it.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;
    TInstanceServer(const TInstanceServer&) = delete;
    TInstanceServer& operator=(const TInstanceServer&) = delete;

    // Listens on `socketPath`, first removing a socket file left there by an instance that has
    // ended. The caller makes sure no live instance listens there (it holds the instance lock).
    bool Listen(const QString& socketPath, QString& error);
    QString SocketPath() const { return socketPath_; }

    void SetHandler(TCommandHandler handler);

private:
    struct TConnection {
        TRemoteFrameDecoder Decoder;
        qint64 PeerPid = 0;
    };
    struct TPending {
        QPointer<QLocalSocket> Socket;
        TDecodedFrame Frame;
        qint64 PeerPid = 0;
        bool CloseAfter = false;
    };

    void Accept();
    void Read(QLocalSocket* socket);
    void Dispatch();
    quint32 Handle(const TReceivedCommand& command);
    void Forget(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    QString socketPath_;
    TCommandHandler handler_;
    std::map<QLocalSocket*, TConnection> connections_;
    std::deque<TPending> pending_;
    bool dispatching_ = false;
};
