#pragma once

#include "platform/BusConnection.h"
#include "platform/DesktopNotifier.h"

#include <QSet>

// Notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). The call is made without waiting for the answer; a session without a bus or
// without the service shows nothing and reports nothing.
class TDBusNotifier : public TDesktopNotifier {
    Q_OBJECT
public:
    // On the user's session bus.
    explicit TDBusNotifier(QObject* parent = nullptr);
    // On the bus at that address (tests run a bus of their own); no bus for an empty address.
    TDBusNotifier(const QString& busAddress, QObject* parent);
    ~TDBusNotifier() override;

    void Notify(const QString& title, const QString& body) override;

    // The icon named with each notice and the desktop entry it belongs to.
    static constexpr const char* IconName = "quorell";

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    TBusConnection m_bus;
    // The notices shown and not yet closed.
    QSet<uint> m_shown;
};
