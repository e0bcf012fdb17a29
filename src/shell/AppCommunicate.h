#pragma once

#include "shell/CmdParser.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TSingleInstance;
struct TInstancePaths;

// The answer to a remote command.
enum class TRemoteReply : quint32 { Handled = 0, UnknownId = 1, Refused = 2 };

// Handles one remote command from a process of the same user on the UI thread.
using TRemoteHandler = std::function<TRemoteReply(const TRemoteCommand& command, qint64 peerPid)>;

// The program's single instance: a start either becomes the running instance, which then
// receives the remote commands of later starts, or hands its own commands to the running one.
class TAppCommunicate : public QObject {
    Q_OBJECT
public:
    explicit TAppCommunicate(const QString& product, QObject* parent = nullptr);
    // With the instance socket's paths given (tests).
    TAppCommunicate(const QString& product, const TInstancePaths& paths, QObject* parent = nullptr);
    ~TAppCommunicate() override;

    enum class TStart { Primary, Forwarded, Refused, Failed };
    // Connects to the running instance, sends the commands (none is fine) one by one, each
    // after the previous one was answered, and gives Forwarded. Refused when every command was
    // sent but the running instance did not handle some of them: a refused command does not keep
    // the others from it, and ErrorText() names each refused switch on a line of its own. When no
    // instance runs, this process becomes the one that listens and gets Primary. Failed, with
    // ErrorText(), when the commands could not all be handed over or nothing could listen; such a
    // start never runs as a second instance.
    TStart Start(const QList<TRemoteCommand>& commands);
    QString ErrorText() const;
    QString SocketPath() const;

    // Ends a Start that waits for the running instance, from any thread; Start gives Failed.
    void Interrupt();

    // Commands received before a handler is set wait for it (their senders wait too). Commands
    // with an id the program does not know are answered UnknownId without reaching the handler.
    void SetHandler(TRemoteHandler handler);

private:
    std::unique_ptr<TSingleInstance> instance_;
    TRemoteHandler handler_;
};
