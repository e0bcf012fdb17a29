#pragma once

#include "EventLoopWait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A message bus of the test's own (dbus-daemon), ended with the object. Address() is empty when
// no bus could be started; the caller skips then.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        process_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!process_.waitForStarted(5000) ||
            !WaitUntil([this] { return process_.canReadLine(); }, 10000)) {
            return;
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& Address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};
