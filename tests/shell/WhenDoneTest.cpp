#include "shell/WhenDone.h"
#include "shell/RunSleepLock.h"

#include "EventLoopWait.h"
#include "PowerStandIns.h"
#include "PrivateBus.h"
#include "ScriptedWorker.h"

#include "joblist/JobListModel.h"
#include "joblist/Scheduler.h"
#include "platform/SleepInhibitor.h"
#include "platform/SystemSuspend.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"
#include "widgets/CountdownDialog.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The scheduler on scripted workers, with logind's stand-in on a system bus of the test's own.
class RunEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so no test runs without a bus.
        if (bus_.Address().isEmpty()) {
            GTEST_SKIP() << "no dbus-daemon (package dbus-daemon)";
        }
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
        Registry().SetFilePath(home_.filePath("registry.reg"));
        // With two threads, a run of three jobs starts two and leaves the third waiting, which the
        // sleep lock test relies on.
        SetConverterThreads(2);
        scheduler_.SetWorkerFactory(workers_.Factory());
        whenDone_.SetSuspend([this] { suspend_.Suspend(); });
        QObject::connect(&scheduler_, &TScheduler::RunEnded, &whenDone_, &TWhenDone::OnRunEnded);
        // A new run withdraws a suspend that is still being counted down.
        QObject::connect(&scheduler_, &TScheduler::RunStarted, &whenDone_, &TWhenDone::CallOff);
    }
    void TearDown() override { Registry().SetFilePath(home_.filePath("unused.reg")); }

    // Starts a run of that many new jobs.
    std::vector<TJobHandle> Run(int count) {
        std::vector<TJobHandle> jobs;
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<TTreeViewRecord>();
            // The counter runs on across calls, so file names stay distinct: Run(3) followed by
            // Run(2) adds clip1 to clip5.
            record->Filename = QStringLiteral("/videos/clip%1.avi").arg(++added_);
            jobs.push_back(jobs_.AddRecordToList(std::move(record)));
        }
        // Jobs left over from a stopped run are converted as well, though only the new handles are
        // returned. The check is not an ASSERT because those need a function that returns void.
        EXPECT_TRUE(scheduler_.ConvertAll());
        return jobs;
    }
    void Finish(TJobHandle job) {
        // The job must have a worker at this point. Settling the events afterwards lets the
        // scheduler react, for instance by giving a waiting job its worker, before the caller goes
        // on.
        workers_.Of(job)->Finish();
        ASSERT_TRUE(SettleEvents());
    }
    // The jobs that have a worker now.
    std::vector<TJobHandle> Working() const {
        std::vector<TJobHandle> working;
        for (int row = 0; row < jobs_.Count(); ++row) {
            if (workers_.Of(jobs_.HandleAt(row)) != nullptr) {
                working.push_back(jobs_.HandleAt(row));
            }
        }
        return working;
    }
    // Every job of the run converts.
    void FinishRun() {
        // Working() is a snapshot, so jobs that get a worker during a pass are taken in the next
        // one: of three jobs, two finish in the first pass and one in the second.
        while (scheduler_.Running()) {
            for (TJobHandle job : Working()) {
                Finish(job);
            }
        }
    }
    void Stop() {
        // Terminating only asks the workers to stop. The run is over once each of them has
        // reported its end, which the loop does for them.
        scheduler_.TerminateAllQuiet();
        for (TJobHandle job : Working()) {
            workers_.Of(job)->SendEnded();
        }
        ASSERT_TRUE(SettleEvents());
        ASSERT_FALSE(scheduler_.Running());
    }

    // Must stay ahead of logind_ and suspend_: members are built in the order they are declared,
    // and both take the bus address when they are built.
    PrivateBus bus_;
    TLogindStandIn logind_{bus_.Address()};
    QTemporaryDir home_;
    int added_ = 0;
    TJobListModel jobs_;
    TScriptedWorkers workers_;
    TScheduler scheduler_{jobs_, [] {
                              return std::optional<TConversionSetup>(
                                  TConversionSetup{"/out", ".mp4", {{"Video", "-c:v mpeg4"}}, {}});
                          }};
    QWidget window_;
    TSystemSuspend suspend_{bus_.Address(), nullptr};
    TWhenDone whenDone_{&window_};
};

} // namespace

TEST_F(RunEndTest, TheSleepLockIsHeldFromTheStartOfARunUntilItEndsOrIsStopped) {
    TSleepInhibitor inhibitor(bus_.Address(), QString(), nullptr);
    HoldSleepLockDuringRuns(scheduler_, inhibitor);

    const std::vector<TJobHandle> first = Run(3);
    // The lock is granted by a reply over the bus, so the holder is not known right after the run
    // starts.
    ASSERT_TRUE(WaitUntil([&] { return inhibitor.Holder() != TSleepInhibitor::THolder::None; }));
    ASSERT_EQ(logind_.Inhibits.size(), 1);
    EXPECT_EQ(logind_.Inhibits[0][2], "Converting files");
    // Held while jobs are left, the waiting one included.
    Finish(first[0]);
    Finish(first[1]);
    // Two of three jobs are done here, and the lock must still be open for the last.
    EXPECT_FALSE(logind_.LockClosed(0));
    Finish(first[2]);
    EXPECT_TRUE(WaitUntil([&] { return logind_.LockClosed(0); }, 10000));

    Run(2);
    ASSERT_TRUE(WaitUntil([&] { return logind_.Inhibits.size() == 2; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return inhibitor.Holder() != TSleepInhibitor::THolder::None; }));
    Stop();
    EXPECT_TRUE(WaitUntil([&] { return logind_.LockClosed(1); }, 10000));
    // Five jobs in two runs took two locks: one lock for each run, not for each job.
    EXPECT_EQ(logind_.Inhibits.size(), 2);
}

TEST_F(RunEndTest, EachChoiceActsOnlyAtTheEndOfARunThatWasNotStopped) {
    QSignalSpy quit(&whenDone_, &TWhenDone::QuitRequested);
    EXPECT_EQ(whenDone_.Choice(), TWhenDoneChoice::Nothing);
    Run(1);
    FinishRun();
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(whenDone_.Countdown(), nullptr);

    whenDone_.SetChoice(TWhenDoneChoice::Quit);
    Run(2);
    Stop();
    EXPECT_EQ(quit.count(), 0) << "the user stopped the run";
    // The stopped jobs run again with a new one, and this time the run ends by itself.
    Run(1);
    // This run converts clip2 and clip3 from the stopped run along with the new clip4, yet
    // QuitRequested comes once, for the run as a whole.
    FinishRun();
    EXPECT_EQ(quit.count(), 1);
    // Every job is converted: a run with nothing to do is no end of work.
    EXPECT_TRUE(scheduler_.ConvertAll());
    EXPECT_FALSE(scheduler_.Running());
    EXPECT_EQ(quit.count(), 1);

    whenDone_.SetChoice(TWhenDoneChoice::Suspend);
    Run(1);
    Stop();
    // Countdown() is null unless a suspend is being announced, so a stopped run must leave it
    // null.
    EXPECT_EQ(whenDone_.Countdown(), nullptr);
    Run(1);
    FinishRun();
    // The count still stands at 1 from the earlier quit: the choice in force when a run ends
    // decides, and it is now Suspend.
    EXPECT_EQ(quit.count(), 1);
    ASSERT_NE(whenDone_.Countdown(), nullptr);
    whenDone_.Countdown()->CancelButton()->click();
}

TEST_F(RunEndTest, ASuspendIsAnnouncedAndCallsLogindWhenTheCountdownRunsOut) {
    whenDone_.SetChoice(TWhenDoneChoice::Suspend);
    whenDone_.SetCountdown(300ms);
    Run(2);
    FinishRun();
    TCountdownDialog* countdown = whenDone_.Countdown();
    ASSERT_NE(countdown, nullptr);
    EXPECT_TRUE(countdown->isVisible());
    // The remaining time is rounded up to whole seconds, so 300 ms reads as 1 and not as 0.
    EXPECT_EQ(countdown->Text(), "The computer will be suspended in 1 seconds.");
    EXPECT_TRUE(logind_.Suspends.isEmpty()) << "not before the countdown has run out";
    ASSERT_TRUE(WaitUntil([&] { return !logind_.Suspends.isEmpty(); }, 10000));
    // The list equals one false: logind was called exactly once, and its interactive flag was off.
    EXPECT_EQ(logind_.Suspends, QList<bool>{false});
    EXPECT_EQ(whenDone_.Countdown(), nullptr);
}

TEST_F(RunEndTest, CancelOrANewRunCallsTheSuspendOff) {
    whenDone_.SetChoice(TWhenDoneChoice::Suspend);
    Run(1);
    FinishRun();
    // A QPointer turns null when the dialog is deleted, which the waits below use to see it go; a
    // plain pointer would dangle.
    QPointer<TCountdownDialog> countdown = whenDone_.Countdown();
    ASSERT_NE(countdown, nullptr);
    // 30 seconds is the length when SetCountdown has not been called, as here.
    EXPECT_EQ(countdown->Text(), "The computer will be suspended in 30 seconds.");
    EXPECT_EQ(countdown->CancelButton()->text(), "Cancel");
    countdown->CancelButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return countdown.isNull(); }, 10000)) << "closed and gone";

    // A run that begins while a suspend is announced calls it off too.
    whenDone_.SetCountdown(1h);
    Run(1);
    FinishRun();
    countdown = whenDone_.Countdown();
    ASSERT_NE(countdown, nullptr);
    // Starting the run is enough, since RunStarted is connected to CallOff; no job has to finish
    // first.
    Run(1);
    ASSERT_TRUE(WaitUntil([&] { return countdown.isNull(); }, 10000));
    FinishRun();
    ASSERT_NE(whenDone_.Countdown(), nullptr) << "the new run's end announces again";
    whenDone_.Countdown()->CancelButton()->click();
    // Lets a suspend call that was still on its way arrive before the list is checked to be empty.
    ASSERT_TRUE(SettleEvents());
    EXPECT_TRUE(logind_.Suspends.isEmpty());
}
