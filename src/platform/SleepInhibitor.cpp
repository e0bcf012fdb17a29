/*
 * Holds off sleep with one lock at a time, taken from logind or else from the desktop portal. Hold
 * starts an asynchronous chain: AskLogind, then AskPortal when logind cannot be reached or
 * refuses, and the answer that grants the lock sets m_holder. Drop undoes whatever m_holder names.
 * Since answers may arrive after a Release, each carries the number of its request and is used
 * only while Current() accepts it.
 */
#include "SleepInhibitor.h"

#include "support/DebugLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kPortalRequest = QStringLiteral("org.freedesktop.portal.Request");
// The portal's flags: suspend (4) and idle (8).
constexpr uint kPortalSuspendAndIdle = 4 | 8;
// How long the last release waits for the portal as the object goes.
constexpr int kLastCloseTimeoutMs = 1000;

} // namespace

TSleepInhibitor::TSleepInhibitor(QObject* parent)
    : TSleepInhibitor(SystemBusAddress(), SessionBusAddress(), parent) {}

TSleepInhibitor::TSleepInhibitor(const QString& systemBus, const QString& sessionBus,
                                 QObject* parent)
    : QObject(parent), m_systemAddress(systemBus), m_sessionAddress(sessionBus) {}

TSleepInhibitor::~TSleepInhibitor() {
    // The portal's handle is closed before the connection goes, so the close is sent for sure.
    Drop(true);
}

// The connection is made once and kept, even when it failed; callers check Connected() at each
// use.
TBusConnection& TSleepInhibitor::System() {
    if (!m_system) {
        m_system =
            std::make_unique<TBusConnection>(m_systemAddress, QStringLiteral("quorell-sleep"));
    }
    return *m_system;
}

TBusConnection& TSleepInhibitor::Session() {
    if (!m_session) {
        m_session =
            std::make_unique<TBusConnection>(m_sessionAddress, QStringLiteral("quorell-portal"));
    }
    return *m_session;
}

// Each accepted call takes a new number. After Hold (1), Release, Hold (2), a late answer to 1 is
// not current although a lock is wanted again. m_wanted stays true when no service grants a lock,
// so a further Hold asks nothing until Release was called.
void TSleepInhibitor::Hold(const QString& why) {
    if (m_wanted) {
        return;
    }
    m_wanted = true;
    m_why = why;
    AskLogind(++m_request);
}

void TSleepInhibitor::Release() {
    Drop(false);
}

void TSleepInhibitor::Drop(bool wait) {
    // Cleared whoever holds the lock, even nobody: this is what makes an answer still on its way
    // count as stale.
    m_wanted = false;
    switch (m_holder) {
    case THolder::Logind:
        // The empty descriptor takes the place of the held one, which closes it; logind ends the
        // lock when its descriptor is closed.
        m_lock = QDBusUnixFileDescriptor();
        Log(QStringLiteral("Sleep lock released."));
        break;
    case THolder::Portal:
        ClosePortalHandle(m_handle, wait);
        m_handle = QDBusObjectPath();
        Log(QStringLiteral("Sleep lock released."));
        break;
    case THolder::None:
        break;
    }
    m_holder = THolder::None;
}

void TSleepInhibitor::AskLogind(int request) {
    TBusConnection& bus = System();
    if (!bus.Connected()) {
        AskPortal(request);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager,
                                                       QStringLiteral("Inhibit"));
    // In logind's order: what is held off, who asks, why, and the mode. "block" holds sleep off
    // until release, where "delay" would only put it off for a short time.
    call << QStringLiteral("sleep:idle") << QStringLiteral("Quorell") << m_why
         << QStringLiteral("block");
    // The watcher is a child of this object and the object is also the receiver, so no answer is
    // handled after the object has gone.
    auto* watcher = new QDBusPendingCallWatcher(bus.Bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // An answer no longer wanted is dropped, and its descriptor closed with it.
                if (!Current(request)) {
                    return;
                }
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                // An answer without an error but with no usable descriptor counts as a refusal
                // too.
                if (reply.isError() || !reply.value().isValid()) {
                    Log(QStringLiteral("No sleep lock from logind: ") + reply.error().message());
                    // The same number goes on to the portal, so a Release during the second
                    // question still makes its answer stale.
                    AskPortal(request);
                    return;
                }
                m_lock = reply.value();
                m_holder = THolder::Logind;
                Log(QStringLiteral("Sleep lock held by logind."));
            });
}

void TSleepInhibitor::AskPortal(int request) {
    TBusConnection& bus = Session();
    if (!bus.Connected()) {
        Log(QStringLiteral("No sleep lock: no bus offers one."));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kPortalInhibit,
                                                       QStringLiteral("Inhibit"));
    // The flags come to 12, suspend and idle together, matching "sleep:idle" at logind. The reason
    // travels in the options map.
    call << QString() << kPortalSuspendAndIdle << QVariantMap{{QStringLiteral("reason"), m_why}};
    auto* watcher = new QDBusPendingCallWatcher(bus.Bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    // A refusal of a request that was given back meanwhile concerns nobody and is
                    // not logged.
                    if (Current(request)) {
                        Log(QStringLiteral("No sleep lock from the portal: ") +
                            reply.error().message());
                    }
                    return;
                }
                // A lock granted after it was given back is closed at once.
                if (!Current(request)) {
                    // Dropping the reply is not enough here as it is with a descriptor: the portal
                    // keeps the lock until its request object is closed.
                    ClosePortalHandle(reply.value(), false);
                    return;
                }
                m_handle = reply.value();
                m_holder = THolder::Portal;
                Log(QStringLiteral("Sleep lock held by the desktop portal."));
            });
}

void TSleepInhibitor::ClosePortalHandle(const QDBusObjectPath& handle, bool wait) {
    TBusConnection& bus = Session();
    // An empty path names no request object, so there is nothing to close.
    if (!bus.Connected() || handle.path().isEmpty()) {
        return;
    }
    const QDBusMessage close = QDBusMessage::createMethodCall(
        kPortal, handle.path(), kPortalRequest, QStringLiteral("Close"));
    // Waiting is for the destructor, for at most 1000 ms, so a portal that hangs cannot hold up
    // the exit for long. Release only queues the message and goes on.
    if (wait) {
        bus.Bus().call(close, QDBus::Block, kLastCloseTimeoutMs);
    } else {
        bus.Bus().send(close);
    }
}
