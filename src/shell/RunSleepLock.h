#pragma once

class TScheduler;
class TSleepInhibitor;

// Holds the sleep lock while a run of the scheduler goes on: from its start until it is over,
// whether it ended or was stopped. The tie lasts as long as the inhibitor.
void HoldSleepLockDuringRuns(TScheduler& scheduler, TSleepInhibitor& inhibitor);
