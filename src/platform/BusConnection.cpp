/*
 * Finds the address of a message bus and holds a private connection to it. The address functions
 * return an empty string when they find nothing, which the constructor takes as a reason not to
 * connect at all.
 */
#include "BusConnection.h"

#include <QFileInfo>
#include <atomic>

namespace {

// The atomic counter gives concurrent callers different numbers: "x-0", then "x-1".
QString UniqueName(const QString& prefix) {
    static std::atomic<int> counter{0};
    return prefix + QStringLiteral("-%1").arg(counter.fetch_add(1));
}

} // namespace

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

QString SystemBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return address;
    }
    const QString socket = QStringLiteral("/run/dbus/system_bus_socket");
    return QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket : QString();
}

// m_bus first refers to a name not yet registered, which Qt treats as a disconnected connection.
TBusConnection::TBusConnection(const QString& address, const QString& prefix)
    : m_name(UniqueName(prefix)), m_bus(m_name) {
    if (!address.isEmpty()) {
        m_bus = QDBusConnection::connectToBus(address, m_name);
        m_connected = m_bus.isConnected();
    }
}

TBusConnection::~TBusConnection() {
    // A failed connection is registered under its name as well.
    m_bus = QDBusConnection(QString());
    // Qt closes a connection only when its last reference is gone, so the member gives up its own
    // first.
    QDBusConnection::disconnectFromBus(m_name);
}
