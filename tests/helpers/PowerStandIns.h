#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

// The login manager's calls that the program makes, as a stand-in service: each Inhibit is recorded
// and answered with the write end of a pipe whose read end the stand-in keeps, so a test sees the
// lock given back when that end closes. Suspend is recorded.
class TLogindStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Serves on a connection of its own to the bus at the address.
    explicit TLogindStandIn(const QString& busAddress);
    ~TLogindStandIn() override;

    // Each Inhibit's what, who, why and mode.
    QList<QStringList> Inhibits;
    // Each Suspend's interactive flag.
    QList<bool> Suspends;
    // Whether the lock of the given Inhibit call has been closed by every holder.
    bool LockClosed(int call) const;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);
    void Suspend(bool interactive);

private:
    QString m_name;
    std::vector<int> m_readEnds;
};

// One inhibition handed out by the portal stand-in; Close ends it.
class TPortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    bool Closed = false;
public slots:
    void Close() { Closed = true; }
};

// The desktop portal's Inhibit as a stand-in service: each call is recorded and answered with a
// handle object of its own.
class TPortalStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit TPortalStandIn(const QString& busAddress);
    ~TPortalStandIn() override;

    struct TCall {
        uint Flags = 0;
        QString Reason;
    };
    QList<TCall> Calls;
    // The handle of each call.
    std::vector<std::unique_ptr<TPortalRequest>> Requests;

public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options);

private:
    QString m_name;
    QDBusConnection m_bus;
};
