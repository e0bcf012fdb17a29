#include "PowerStandIns.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

TLogindStandIn::TLogindStandIn(const QString& busAddress)
    : m_name(QStringLiteral("logind-stand-in")) {
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_name);
    bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                       QDBusConnection::ExportAllSlots);
    bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

TLogindStandIn::~TLogindStandIn() {
    QDBusConnection::disconnectFromBus(m_name);
    for (const int fd : m_readEnds) {
        ::close(fd);
    }
}

QDBusUnixFileDescriptor TLogindStandIn::Inhibit(const QString& what, const QString& who,
                                                const QString& why, const QString& mode) {
    Inhibits.append({what, who, why, mode});
    int ends[2] = {-1, -1};
    // Close-on-exec keeps a program started meanwhile from inheriting the write end and so holding
    // the lock open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    m_readEnds.push_back(ends[0]);
    // Handed over without a copy kept here: only the caller holds the lock then.
    QDBusUnixFileDescriptor lock;
    lock.giveFileDescriptor(ends[1]);
    return lock;
}

void TLogindStandIn::Suspend(bool interactive) {
    Suspends.append(interactive);
}

bool TLogindStandIn::LockClosed(int call) const {
    // The zero timeout makes this a snapshot; POLLHUP appears once every copy of the write end is
    // closed. Calls count from 0.
    pollfd watch{m_readEnds.at(static_cast<size_t>(call)), POLLIN, 0};
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0;
}

TPortalStandIn::TPortalStandIn(const QString& busAddress)
    : m_name(QStringLiteral("portal-stand-in")),
      m_bus(QDBusConnection::connectToBus(busAddress, m_name)) {
    m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                         QDBusConnection::ExportAllSlots);
    m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

TPortalStandIn::~TPortalStandIn() {
    // The member's reference goes first, since the connection stays open while any QDBusConnection
    // still refers to it.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_name);
}

QDBusObjectPath TPortalStandIn::Inhibit(const QString& /*window*/, uint flags,
                                        const QVariantMap& options) {
    Calls.append({flags, options.value(QStringLiteral("reason")).toString()});
    // The call is already appended, so the first path ends in t1.
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/1/t%1").arg(Calls.size());
    // Held by pointer, so the registered object stays in place when the vector grows.
    Requests.push_back(std::make_unique<TPortalRequest>());
    m_bus.registerObject(path, Requests.back().get(), QDBusConnection::ExportAllSlots);
    return QDBusObjectPath(path);
}
