#pragma once

#include "platform/BusConnection.h"

#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <memory>

// Keeps the machine from sleeping while it is held. It asks logind on the system bus for a lock
// (a descriptor that holds it until closed) and, where logind gives none, the desktop portal on the
// session bus (a handle closed to release it). Asking never waits: the lock is held once the
// answer came. Without either service nothing is held and only the debug log says so. Released at
// Release and when the object goes.
class TSleepInhibitor : public QObject {
    Q_OBJECT
public:
    enum class THolder { None, Logind, Portal };

    // On the machine's system bus and the user's session bus.
    explicit TSleepInhibitor(QObject* parent = nullptr);
    // On the buses at those addresses (tests run buses of their own); none for an empty address.
    TSleepInhibitor(const QString& systemBus, const QString& sessionBus, QObject* parent);
    ~TSleepInhibitor() override;
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    // Asks for the lock, with the reason shown to the user; nothing when it is already wanted.
    void Hold(const QString& why);
    // Gives the lock back, or drops the answer still to come.
    void Release();

    bool Wanted() const { return m_wanted; }
    // Who holds the lock now.
    THolder Holder() const { return m_holder; }

private:
    void AskLogind(int request);
    void AskPortal(int request);
    // Whether an answer belongs to the request that is still wanted.
    bool Current(int request) const { return m_wanted && request == m_request; }
    // Closes a portal handle; waits for the answer only when asked to.
    void ClosePortalHandle(const QDBusObjectPath& handle, bool wait);
    void Drop(bool wait);
    TBusConnection& System();
    TBusConnection& Session();

    QString m_systemAddress;
    QString m_sessionAddress;
    // Connected at the first use.
    std::unique_ptr<TBusConnection> m_system;
    std::unique_ptr<TBusConnection> m_session;
    QString m_why;
    bool m_wanted = false;
    int m_request = 0;
    THolder m_holder = THolder::None;
    QDBusUnixFileDescriptor m_lock;
    QDBusObjectPath m_handle;
};
