#pragma once

#include <QDBusConnection>
#include <QString>

// The session bus's address as the environment gives it; empty when there is none. Never the bus
// library's own fallback, which may start a bus of its own.
QString SessionBusAddress();
// The system bus's address: the environment's, else the standard socket when it exists.
QString SystemBusAddress();

// A connection of its own to the bus at an address, closed with the object. Without an address,
// or when the bus cannot be reached, it is not connected and every call on it fails at once.
class TBusConnection {
public:
    // The connection's name starts with the prefix and is unique in the process.
    TBusConnection(const QString& address, const QString& prefix);
    ~TBusConnection();
    TBusConnection(const TBusConnection&) = delete;
    TBusConnection& operator=(const TBusConnection&) = delete;

    bool Connected() const { return m_connected; }
    QDBusConnection& Bus() { return m_bus; }

private:
    QString m_name;
    QDBusConnection m_bus;
    bool m_connected = false;
};
