/*
 * Ties the inhibitor's Hold() and Release() to the scheduler's run signals.
 */
#include "RunSleepLock.h"

#include "joblist/Scheduler.h"
#include "platform/SleepInhibitor.h"
#include "support/XmlLanguage.h"

void HoldSleepLockDuringRuns(TScheduler& scheduler, TSleepInhibitor& inhibitor) {
    const auto hold = [&inhibitor] { inhibitor.Hold(LangText("cSSleepLockReason")); };
    QObject::connect(&scheduler, &TScheduler::RunStarted, &inhibitor, hold);
    QObject::connect(&scheduler, &TScheduler::RunOver, &inhibitor, &TSleepInhibitor::Release);
    // A run already under way has sent its RunStarted before the connection, so the lock is taken
    // here.
    if (scheduler.Running()) {
        hold();
    }
}
