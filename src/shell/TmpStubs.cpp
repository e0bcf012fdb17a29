/*
 * Gives the command line parser and the communicator fixed answers: parsing yields a default
 * TCommandLine, and Start() reports Primary whatever commands it receives.
 */
#include "shell/AppCommunicate.h"
TCommandLine ParseCommandLine(const QStringList&, const QString&) {
    return {};
}
TAppCommunicate::TAppCommunicate(const QString&, QObject* p) : QObject(p) {}
TAppCommunicate::TStart TAppCommunicate::Start(const QList<TRemoteCommand>&) {
    return TStart::Primary;
}
QString TAppCommunicate::ErrorText() const {
    return {};
}
QString TAppCommunicate::SocketPath() const {
    return {};
}
void TAppCommunicate::SetHandler(TRemoteHandler) {}
