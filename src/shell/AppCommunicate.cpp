/*
 * Carries remote commands between starts of the program, converting between TRemoteCommand and the
 * forms TSingleInstance works with. Start either hands this process's commands over or makes it
 * the listener; SetHandler then passes what later starts send to the handler, once KnownId has let
 * the id through. The handler can be set before or after Start, since handler_ keeps it until
 * there is a server to attach it to.
 */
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

// Defined here, where TSingleInstance is a complete type; with only the header's forward
// declaration, unique_ptr could not delete it.
TAppCommunicate::~TAppCommunicate() = default;

TAppCommunicate::TStart TAppCommunicate::Start(const QList<TRemoteCommand>& commands) {
    QList<TOutgoingCommand> outgoing;
    outgoing.reserve(commands.size());
    for (const TRemoteCommand& command : commands) {
        outgoing.append({command.Id, command.Text});
    }
    switch (instance_->Start(outgoing)) {
    case TSingleInstance::TResult::Forwarded:
        return instance_->Refused().isEmpty() ? TStart::Forwarded : TStart::Refused;
    case TSingleInstance::TResult::Failed:
        return TStart::Failed;
    case TSingleInstance::TResult::Primary:
        break;
    }
    // A handler set before Start found no server to attach to, so it is attached now.
    if (handler_) {
        SetHandler(handler_);
    }
    return TStart::Primary;
}

QString TAppCommunicate::ErrorText() const {
    // Refusals take precedence over the instance's own error text; two refused commands give two
    // lines.
    if (instance_->Refused().isEmpty()) {
        return instance_->ErrorText();
    }
    QStringList lines;
    for (const TSingleInstance::TRefusal& refusal : instance_->Refused()) {
        const QString switchText = SwitchText({refusal.Command.Id, refusal.Command.Text});
        lines << (refusal.Reply == quint32(TRemoteReply::UnknownId)
                      ? QStringLiteral("The running instance does not know %1").arg(switchText)
                      : QStringLiteral("The running instance refused %1").arg(switchText));
    }
    return lines.join(QLatin1Char('\n'));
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
    // An empty handler must not be wrapped: the lambda below would call an empty std::function,
    // which throws.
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
