#include "AppCommunicate.h"

#include "platform/SingleInstance.h"

namespace {

bool KnownId(quint32 id) {
    switch (id) {
    case DW_QUORELL_ACTIVATE:
    case DW_QUORELL_ADD_VIDEO:
    case DW_QUORELL_START_CONVERT:
    case DW_TIDEGRAB_ADD_XML:
    case DW_QUORELL_CLEAR:
    case DW_QUORELL_TERMINATE:
    case DW_QUORELL_RUN_FROM_INSTALLER:
        return true;
    default:
        return false;
    }
}

} // namespace

TAppCommunicate::TAppCommunicate(const QString& product, QObject* parent)
    : QObject(parent), instance_(std::make_unique<TSingleInstance>(product)) {}

TAppCommunicate::TAppCommunicate(const QString& product, const TInstancePaths& paths,
                                 QObject* parent)
    : QObject(parent), instance_(std::make_unique<TSingleInstance>(product, paths)) {}

TAppCommunicate::~TAppCommunicate() = default;

TAppCommunicate::TStart TAppCommunicate::Start(const QList<TRemoteCommand>& commands) {
    QList<TOutgoingCommand> outgoing;
    outgoing.reserve(commands.size());
    for (const TRemoteCommand& command : commands) {
        outgoing.append({command.Id, command.Text});
    }
    switch (instance_->Start(outgoing)) {
    case TSingleInstance::TResult::Forwarded:
        return TStart::Forwarded;
    case TSingleInstance::TResult::Failed:
        return TStart::Failed;
    case TSingleInstance::TResult::Primary:
        break;
    }
    if (handler_) {
        SetHandler(handler_);
    }
    return TStart::Primary;
}

QString TAppCommunicate::ErrorText() const {
    return instance_->ErrorText();
}

void TAppCommunicate::Interrupt() {
    instance_->Interrupt();
}

QString TAppCommunicate::SocketPath() const {
    return instance_->SocketPath();
}

void TAppCommunicate::SetHandler(TRemoteHandler handler) {
    handler_ = std::move(handler);
    TInstanceServer* server = instance_->Server();
    if (!server) {
        return;
    }
    if (!handler_) {
        server->SetHandler({});
        return;
    }
    server->SetHandler([this](const TReceivedCommand& received) {
        if (!KnownId(received.Id)) {
            return quint32(TRemoteReply::UnknownId);
        }
        return quint32(handler_({received.Id, received.Text}, received.PeerPid));
    });
}
