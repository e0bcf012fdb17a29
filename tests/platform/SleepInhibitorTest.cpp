#include "platform/SleepInhibitor.h"
#include "platform/SystemSuspend.h"

#include "EventLoopWait.h"
#include "LogCapture.h"
#include "PowerStandIns.h"
#include "PrivateBus.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using THolder = TSleepInhibitor::THolder;

// A system bus and a session bus of the test's own; the stand-ins serve on them as a test asks.
class SleepInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so no test has to check the
        // buses itself.
        if (system_.Address().isEmpty() || session_.Address().isEmpty()) {
            GTEST_SKIP() << "no dbus-daemon (package dbus-daemon)";
        }
    }
    // Returned as a pointer so that a test can destroy the inhibitor midway and watch its lock
    // being given back.
    std::unique_ptr<TSleepInhibitor> MakeInhibitor() {
        return std::make_unique<TSleepInhibitor>(system_.Address(), session_.Address(), nullptr);
    }

    PrivateBus system_;
    PrivateBus session_;
};

} // namespace

TEST_F(SleepInhibitorTest, LogindLockIsHeldUntilReleasedOrDestroyed) {
    TLogindStandIn logind(system_.Address());
    TPortalStandIn portal(session_.Address());
    auto inhibitor = MakeInhibitor();

    inhibitor->Hold("Converting files");
    ASSERT_TRUE(WaitUntil([&] { return inhibitor->Holder() == THolder::Logind; }, 10000));
    ASSERT_EQ(logind.Inhibits.size(), 1);
    // The arguments of logind's Inhibit call in their order: what is blocked, who asks, why, and
    // the mode. A "block" lock prevents sleep for as long as it is held.
    EXPECT_EQ(logind.Inhibits[0],
              (QStringList{"sleep:idle", "Quorell", "Converting files", "block"}));
    EXPECT_FALSE(logind.LockClosed(0)) << "the lock is held while the run goes on";
    inhibitor->Hold("Converting files");
    EXPECT_TRUE(portal.Calls.isEmpty()) << "logind answered: the portal is not asked";

    inhibitor->Release();
    // The holder changes at once, but the other side notices the closed descriptor a little later,
    // hence the wait that follows.
    EXPECT_EQ(inhibitor->Holder(), THolder::None);
    EXPECT_TRUE(WaitUntil([&] { return logind.LockClosed(0); }, 10000));

    // Held again, then given back by the object's end.
    inhibitor->Hold("Converting files");
    ASSERT_TRUE(WaitUntil([&] { return inhibitor->Holder() == THolder::Logind; }, 10000));
    ASSERT_EQ(logind.Inhibits.size(), 2) << "one call per hold, none for a hold already held";
    EXPECT_FALSE(logind.LockClosed(1));
    // The lock is still held here, so closing it is left to the destructor.
    inhibitor.reset();
    EXPECT_TRUE(WaitUntil([&] { return logind.LockClosed(1); }, 10000));
}

TEST_F(SleepInhibitorTest, ALockGrantedAfterItsReleaseIsClosedAtOnce) {
    TLogindStandIn logind(system_.Address());
    auto inhibitor = MakeInhibitor();
    // Released before the answer can have come: the answer's lock must not stay open.
    inhibitor->Hold("Converting files");
    inhibitor->Release();
    ASSERT_TRUE(WaitUntil([&] { return logind.Inhibits.size() == 1; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return logind.LockClosed(0); }, 10000));
    // Lets the late answer be dealt with first; otherwise Holder() could still be None merely
    // because the answer had not been handled.
    ASSERT_TRUE(SettleEvents());
    EXPECT_EQ(inhibitor->Holder(), THolder::None);
}

TEST_F(SleepInhibitorTest, ThePortalHoldsTheLockWhereLogindIsAbsent) {
    TPortalStandIn portal(session_.Address());
    auto inhibitor = MakeInhibitor();

    inhibitor->Hold("Converting files");
    ASSERT_TRUE(WaitUntil([&] { return inhibitor->Holder() == THolder::Portal; }, 10000));
    ASSERT_EQ(portal.Calls.size(), 1);
    EXPECT_EQ(portal.Calls[0].Flags, 4U | 8U) << "suspend and idle";
    EXPECT_EQ(portal.Calls[0].Reason, "Converting files");
    // The portal ties the lock to a request object: it lasts while the request is open and ends
    // when that is closed.
    EXPECT_FALSE(portal.Requests[0]->Closed);
    inhibitor->Release();
    EXPECT_TRUE(WaitUntil([&] { return portal.Requests[0]->Closed; }, 10000));

    inhibitor->Hold("Converting files");
    ASSERT_TRUE(WaitUntil([&] { return inhibitor->Holder() == THolder::Portal; }, 10000));
    inhibitor.reset();
    // The second hold made a request of its own, at index 1; the first one stays closed.
    EXPECT_TRUE(WaitUntil([&] { return portal.Requests[1]->Closed; }, 10000));
}

TEST_F(SleepInhibitorTest, WithoutAnyServiceOrBusNothingIsHeldAndOnlyTheLogSaysSo) {
    const LogCapture log;
    // Buses without either service, no bus at all, and a bus that cannot be reached.
    auto withoutServices = MakeInhibitor();
    TSleepInhibitor withoutBus(QString(), QString(), nullptr);
    TSleepInhibitor unreachable("unix:path=/nonexistent/bus", "unix:path=/nonexistent/bus",
                                nullptr);
    for (TSleepInhibitor* inhibitor : {withoutServices.get(), &withoutBus, &unreachable}) {
        // None of these calls may fail or block; the missing services show only in the log lines
        // awaited below.
        inhibitor->Hold("Converting files");
    }
    const auto said = [&log] { return log.Texts().filter("No sleep lock").size(); };
    ASSERT_TRUE(WaitUntil([&] { return said() == 4; }, 10000))
        << log.Texts().join('\n').toStdString();
    // Release() is called with nothing held and has to accept that.
    for (TSleepInhibitor* inhibitor : {withoutServices.get(), &withoutBus, &unreachable}) {
        EXPECT_EQ(inhibitor->Holder(), THolder::None);
        inhibitor->Release();
    }
}

TEST_F(SleepInhibitorTest, SuspendAsksLogindWithoutInteraction) {
    TLogindStandIn logind(system_.Address());
    TSystemSuspend suspend(system_.Address(), nullptr);
    suspend.Suspend();
    ASSERT_TRUE(WaitUntil([&] { return !logind.Suspends.isEmpty(); }, 10000));
    // The recorded value is the call's interactive argument: false asks logind not to prompt the
    // user for authorisation.
    EXPECT_EQ(logind.Suspends, QList<bool>{false});
}
