/*
 * Checks the desktop notifier over a real but private D-Bus session bus, so that no running
 * desktop is involved. The fixture starts a dbus-daemon and reads its address; a fake service on a
 * connection of its own records each Notify call and hands out ids, and the test sends the click
 * signals back through that connection. The fake service lives in the test's thread, so calls
 * reach it only while a wait runs the event loop.
 */
#include "platform/DBusNotifier.h"

#include "EventLoopWait.h"
#include "LogCapture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The notification service as a desktop runs it, reduced to what the notifier uses.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TCall {
        QString App, Icon, Summary, Body;
        QStringList Actions;
        QVariantMap Hints;
    };
    QList<TCall> Calls;

public slots:
    // QtDBus derives the D-Bus signature from these parameter types, so they must match what the
    // notifier sends; the unused ones have to stay.
    uint Notify(const QString& app, uint /*replaces*/, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int /*timeout*/) {
        Calls.append({app, icon, summary, body, actions, hints});
        // The call is already in the list, so the first id is 41.
        return static_cast<uint>(40 + Calls.size());
    }
};

// A session bus of the test's own, ended with the test.
class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) {
            GTEST_SKIP() << "no dbus-daemon (package dbus-daemon)";
        }
        // The address goes to standard output, where the next steps read it; --nofork keeps the
        // daemon a child that TearDown can end.
        bus_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([this] { return bus_.canReadLine(); }, 10000));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        // QtDBus keeps connections by name, so without this a later test would get the old one,
        // tied to a dead bus. The name is empty if no service was started, as after a skip.
        if (!serviceName_.isEmpty()) {
            QDBusConnection::disconnectFromBus(serviceName_);
        }
        bus_.kill();
        bus_.waitForFinished(5000);
    }

    // Runs the service on a connection of its own.
    QDBusConnection StartService(TFakeNotifications& service) {
        serviceName_ = QStringLiteral("fake-notifications");
        QDBusConnection connection = QDBusConnection::connectToBus(address_, serviceName_);
        // EXPECT and not ASSERT, which cannot return from a function with a result.
        EXPECT_TRUE(connection.isConnected());
        // The object comes before the service name, so whoever finds the name finds the object
        // too.
        EXPECT_TRUE(connection.registerObject(kPath, &service, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(connection.registerService(kInterface));
        return connection;
    }

    QProcess bus_;
    QString address_;
    QString serviceName_;
};

} // namespace

TEST_F(DBusNotifierTest, NoticeWithADefaultActionThatActivates) {
    TFakeNotifications service;
    QDBusConnection connection = StartService(service);
    TDBusNotifier notifier(address_, nullptr);
    QSignalSpy activated(&notifier, &TDesktopNotifier::Activated);

    notifier.Notify("Conversion finished", "2 converted, 0 failed");
    ASSERT_TRUE(WaitUntil([&] { return !service.Calls.isEmpty(); }, 10000));
    const TFakeNotifications::TCall& call = service.Calls.first();
    EXPECT_EQ(call.App, "Quorell");
    EXPECT_EQ(call.Icon, "quorell");
    EXPECT_EQ(call.Summary, "Conversion finished");
    EXPECT_EQ(call.Body, "2 converted, 0 failed");
    // Actions are pairs of key and label, so two entries are one action; first() needs the list to
    // be filled.
    ASSERT_EQ(call.Actions.size(), 2);
    EXPECT_EQ(call.Actions.first(), "default");
    EXPECT_EQ(call.Hints.value("desktop-entry").toString(), "quorell");

    const auto invoke = [&](uint id, const QString& action) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        signal << id << action;
        ASSERT_TRUE(connection.send(signal));
    };
    // Another program's notice, and another action of ours, are not a click on ours.
    invoke(7, "default");
    // 41 is the id the fake gave the first notice, 40 + 1.
    invoke(41, "other");
    invoke(41, "default");
    // The signals arrive in the order sent: the click on ours comes last.
    ASSERT_TRUE(activated.wait(10000));
    // Gives a wrongly accepted signal time to be counted too.
    ASSERT_TRUE(SettleEvents());
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(DBusNotifierTest, NoServiceOrNoBusShowsNothingAndSaysNothing) {
    const LogCapture log;
    const QString noService = QStringLiteral("No notice shown: ");
    const QString noBus = QStringLiteral("No notices: the session bus cannot be reached.");
    const auto count = [&log](const QString& start) {
        return log.Texts()
            .filter(QRegularExpression('^' + QRegularExpression::escape(start)))
            .size();
    };

    TDBusNotifier withoutBus(QString(), nullptr);
    withoutBus.Notify("title", "body");
    TDBusNotifier unreachable(QStringLiteral("unix:path=/nonexistent/bus"), nullptr);
    unreachable.Notify("title", "body");
    EXPECT_EQ(count(noBus), 1); // said once, in the debug log only
    TDBusNotifier withoutService(address_, nullptr);
    QSignalSpy activated(&withoutService, &TDesktopNotifier::Activated);
    withoutService.Notify("title", "body");
    // The failed call's answer arrives and is dropped.
    ASSERT_TRUE(WaitUntil([&] { return count(noService) == 1; }, 10000))
        << log.Texts().join('\n').toStdString();
    // The two notifiers without a bus share one message and the missing service adds the other;
    // nothing else may be logged.
    EXPECT_EQ(log.Texts().size(), 2) << log.Texts().join('\n').toStdString();
    EXPECT_EQ(activated.count(), 0);
}

#include "DBusNotifierTest.moc"
