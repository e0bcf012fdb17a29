/*
 * Runs commands that other processes send over a local socket and answers with a code. Accept
 * admits a connection, Read feeds its bytes to that connection's decoder and queues the frames,
 * and Dispatch takes them from the front, calls the handler and writes the answer. All connections
 * share pending_, so the order of arrival holds across them. Frames wait there until SetHandler
 * supplies a handler. The steps run on one thread, so the plain flag dispatching_ is enough to
 * keep Dispatch from nesting.
 */
#include "InstanceServer.h"

#include "platform/InstanceSocket.h"
#include "support/DebugLog.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

TInstanceServer::TInstanceServer(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() {
    // The connections go with the server, here, while this object is still whole; their signals
    // must not reach it any more. Closing the server removes the socket file.
    for (const auto& entry : connections_) {
        entry.first->disconnect(this);
    }
    delete server_;
}

bool TInstanceServer::Listen(const QString& socketPath, QString& error) {
    const QByteArray native = QFile::encodeName(socketPath);
    struct stat info {};
    // lstat looks at a symbolic link itself, so the owner checked is that of the very entry unlink
    // removes. When it fails, usually because nothing is there, listening is tried at once.
    if (::lstat(native.constData(), &info) == 0) {
        if (info.st_uid != ::getuid()) {
            error = QStringLiteral("%1 belongs to another user").arg(socketPath);
            return false;
        }
        // An entry left at the path would make listen fail, even with no process behind it.
        if (::unlink(native.constData()) != 0) {
            error = QStringLiteral("Cannot remove the stale socket %1: %2")
                        .arg(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        Log(QStringLiteral("Removed the stale instance socket %1").arg(socketPath));
    }
    server_->setSocketOptions(QLocalServer::NoOptions);
    if (!server_->listen(socketPath)) {
        error = QStringLiteral("Cannot listen on %1: %2").arg(socketPath, server_->errorString());
        return false;
    }
    socketPath_ = socketPath;
    return true;
}

void TInstanceServer::SetHandler(TCommandHandler handler) {
    handler_ = std::move(handler);
    // Called from inside a handler, this returns at once, and the outer loop uses the new handler
    // for the next frame.
    Dispatch();
}

void TInstanceServer::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        const auto peer = PeerCredentials(int(socket->socketDescriptor()));
        if (!peer || peer->Uid != ::getuid()) {
            Log(peer ? QStringLiteral("Refused a remote command connection from PID %1 of user %2")
                           .arg(peer->Pid)
                           .arg(peer->Uid)
                     : QStringLiteral("Refused a remote command connection of an unknown peer"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry must exist before Read runs, because Read ignores a socket that is not in the
        // map.
        connections_[socket].PeerPid = peer->Pid;
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Forget(socket); });
        // Bytes may have come with the connection, before the signal was connected.
        Read(socket);
    }
}

void TInstanceServer::Read(QLocalSocket* socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end()) {
        return;
    }
    TConnection& connection = found->second;
    connection.Decoder.Feed(socket->readAll());
    while (auto frame = connection.Decoder.Next()) {
        if (!handler_) {
            Log(QStringLiteral("The remote command %1 from PID %2 waits until the window is ready")
                    .arg(frame->Id)
                    .arg(connection.PeerPid));
        }
        // Broken() turns true with an oversized frame, the last one the decoder gives, so only
        // that frame's answer closes the connection.
        pending_.push_back(
            {socket, std::move(*frame), connection.PeerPid, connection.Decoder.Broken()});
    }
    Dispatch();
}

void TInstanceServer::Forget(QLocalSocket* socket) {
    // Commands that arrived just before the peer hung up are still queued; this needs the decoder
    // that the erase destroys.
    Read(socket);
    connections_.erase(socket);
    socket->deleteLater();
}

quint32 TInstanceServer::Handle(const TReceivedCommand& command) {
    // A copy, so a handler may replace itself.
    const TCommandHandler handler = handler_;
    // An exception let through here would leave dispatching_ set, and no later command would run.
    try {
        return handler(command);
    } catch (const std::exception& error) {
        Log(QStringLiteral("The remote command %1 failed: %2")
                .arg(command.Id)
                .arg(QString::fromUtf8(error.what())));
    } catch (...) {
        Log(QStringLiteral("The remote command %1 failed").arg(command.Id));
    }
    return kRemoteRefused;
}

void TInstanceServer::Dispatch() {
    // A handler that runs a nested event loop may let further frames in; they join the queue and
    // the outer call answers them in order.
    if (dispatching_) {
        return;
    }
    dispatching_ = true;
    while (handler_ && !pending_.empty()) {
        // Taken off the queue before the handler runs, since a nested event loop may append frames
        // meanwhile.
        TPending item = std::move(pending_.front());
        pending_.pop_front();
        quint32 code = kRemoteRefused;
        if (item.Frame.Refused()) {
            Log(QStringLiteral("Refused a remote command from PID %1: %2")
                    .arg(item.PeerPid)
                    .arg(item.Frame.RefusedBecause));
        } else {
            code = Handle(TReceivedCommand{item.Frame.Id, item.Frame.Text, item.PeerPid});
        }
        // The socket may have closed or been deleted while the handler ran; the answer is then
        // dropped.
        if (item.Socket && item.Socket->state() == QLocalSocket::ConnectedState) {
            item.Socket->write(EncodeRemoteReply(code));
            item.Socket->flush();
            if (item.CloseAfter) {
                item.Socket->disconnectFromServer();
            }
        }
    }
    dispatching_ = false;
}
