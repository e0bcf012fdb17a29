#pragma once

#include "platform/BusConnection.h"

#include <QObject>
#include <QString>
#include <memory>

// Suspends the machine through logind on the system bus. The call does not wait for the answer; a
// refusal or a missing bus is written to the debug log.
class TSystemSuspend : public QObject {
    Q_OBJECT
public:
    // On the machine's system bus.
    explicit TSystemSuspend(QObject* parent = nullptr);
    // On the bus at that address (tests run a bus of their own); none for an empty address.
    TSystemSuspend(const QString& systemBus, QObject* parent);
    ~TSystemSuspend() override;
    TSystemSuspend(const TSystemSuspend&) = delete;
    TSystemSuspend& operator=(const TSystemSuspend&) = delete;

    void Suspend();

private:
    QString m_address;
    // Connected at the first use.
    std::unique_ptr<TBusConnection> m_bus;
};
