/*
 * Sends logind's Suspend call over a system bus connection that is made at the first request and
 * kept for later ones. The answer comes back through a watcher, which logs a refusal; the caller
 * gets no result either way.
 */
#include "SystemSuspend.h"

#include "support/DebugLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

TSystemSuspend::TSystemSuspend(QObject* parent) : TSystemSuspend(SystemBusAddress(), parent) {}

TSystemSuspend::TSystemSuspend(const QString& systemBus, QObject* parent)
    : QObject(parent), m_address(systemBus) {}

TSystemSuspend::~TSystemSuspend() = default;

void TSystemSuspend::Suspend() {
    if (!m_bus) {
        m_bus = std::make_unique<TBusConnection>(m_address, QStringLiteral("quorell-suspend"));
    }
    if (!m_bus->Connected()) {
        Log(QStringLiteral("No suspend: the system bus cannot be reached."));
        return;
    }
    Log(QStringLiteral("Suspending the machine."));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Suspend"));
    // Not interactive: no password is asked for.
    call << false;
    // Owned by this object, so an answer still to come is dropped when the object goes. Otherwise
    // the watcher deletes itself after its one answer.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->Bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // The reply carries no value; it is read only for its error.
                const QDBusPendingReply<> reply = *finished;
                if (reply.isError()) {
                    Log(QStringLiteral("No suspend: ") + reply.error().message());
                }
            });
}
