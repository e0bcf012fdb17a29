#pragma once
// TEMPORARY stub, replaced by the instance branch.
#include "shell/CmdParser.h"
#include <QObject>
#include <functional>
enum class TRemoteReply : quint32 { Handled = 0, UnknownId = 1, Refused = 2 };
using TRemoteHandler = std::function<TRemoteReply(const TRemoteCommand& command, qint64 peerPid)>;
class TAppCommunicate : public QObject {
public:
    explicit TAppCommunicate(const QString& product, QObject* parent = nullptr);
    enum class TStart { Primary, Forwarded, Failed };
    TStart Start(const QList<TRemoteCommand>& commands);
    QString ErrorText() const;
    QString SocketPath() const;
    void SetHandler(TRemoteHandler handler);
};
