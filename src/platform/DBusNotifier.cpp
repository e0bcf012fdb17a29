#include "DBusNotifier.h"

#include "support/DebugLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>
#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The session bus's address as the environment gives it. Never the bus library's own fallback,
// which may start a bus of its own.
QString SessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return address;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo::exists(socket)) {
        return QStringLiteral("unix:path=") + socket;
    }
    return {};
}

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("quorell-notifier-%1").arg(counter.fetch_add(1));
}

} // namespace

TDBusNotifier::TDBusNotifier(QObject* parent) : TDBusNotifier(SessionBusAddress(), parent) {}

TDBusNotifier::TDBusNotifier(const QString& busAddress, QObject* parent)
    : TDesktopNotifier(parent), m_connectionName(NextConnectionName()), m_bus(m_connectionName) {
    if (!busAddress.isEmpty()) {
        Connect(busAddress);
    }
}

TDBusNotifier::~TDBusNotifier() {
    if (m_connected) {
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

void TDBusNotifier::Connect(const QString& address) {
    m_bus = QDBusConnection::connectToBus(address, m_connectionName);
    m_connected = m_bus.isConnected();
    if (!m_connected) {
        Log(QStringLiteral("No notices: the session bus cannot be reached."));
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnNotificationClosed(uint, uint)));
}

void TDBusNotifier::Notify(const QString& title, const QString& body) {
    if (!m_connected) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("quorell")}};
    call << QStringLiteral("Quorell") << uint(0) << QString::fromLatin1(IconName) << title << body
         << QStringList{kDefaultAction, title} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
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
    if (action == kDefaultAction && m_shown.contains(id)) {
        emit Activated();
    }
}

void TDBusNotifier::OnNotificationClosed(uint id, uint /*reason*/) {
    m_shown.remove(id);
}
