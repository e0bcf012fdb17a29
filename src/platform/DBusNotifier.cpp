/*
 * Sends desktop notices over D-Bus and turns clicks on them into Activated. The constructor
 * subscribes to the service's two signals; Notify sends its call asynchronously, and the reply
 * brings the id that is kept in m_shown. The signal handlers use that set to recognise this
 * object's notices, so replies and signals need a running event loop.
 */
#include "DBusNotifier.h"

#include "support/DebugLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

} // namespace

TDBusNotifier::TDBusNotifier(QObject* parent) : TDBusNotifier(SessionBusAddress(), parent) {}

TDBusNotifier::TDBusNotifier(const QString& busAddress, QObject* parent)
    : TDesktopNotifier(parent), m_bus(busAddress, QStringLiteral("quorell-notifier")) {
    // No bus is an expected state and stays silent; an address that cannot be reached is logged.
    if (busAddress.isEmpty()) {
        return;
    }
    if (!m_bus.Connected()) {
        Log(QStringLiteral("No notices: the session bus cannot be reached."));
        return;
    }
    // The slot's parameter types must match the signal's D-Bus signature, a uint and a string, or
    // nothing is delivered.
    m_bus.Bus().connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(OnActionInvoked(uint, QString)));
    m_bus.Bus().connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(OnNotificationClosed(uint, uint)));
}

TDBusNotifier::~TDBusNotifier() = default;

void TDBusNotifier::Notify(const QString& title, const QString& body) {
    if (!m_bus.Connected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("quorell")}};
    // Id 0 asks for a new notice instead of replacing one, the action list pairs a key with its
    // label, and a timeout of -1 leaves the duration to the service.
    call << QStringLiteral("Quorell") << uint(0) << QString::fromLatin1(IconName) << title << body
         << QStringList{kDefaultAction, title} << hints << int(-1);
    // As a child of this object the watcher goes with it, so a late reply cannot reach a destroyed
    // notifier.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.Bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    // No notification service in this session: nothing to show.
                    Log(QStringLiteral("No notice shown: ") + reply.error().message());
                } else {
                    m_shown.insert(reply.value());
                }
                finished->deleteLater();
            });
}

void TDBusNotifier::OnActionInvoked(uint id, const QString& action) {
    // The signal may concern another program's notice, so the id must be one of ours.
    if (action == kDefaultAction && m_shown.contains(id)) {
        emit Activated();
    }
}

void TDBusNotifier::OnNotificationClosed(uint id, uint /*reason*/) {
    // Keeps the set to open notices, as the service may give the id out again.
    m_shown.remove(id);
}
