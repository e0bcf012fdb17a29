/*
 * Checks how TScheduler runs the jobs of a TJobListModel, with scripted workers in place of real
 * encoders. A test adds rows with Add(), starts a run, lets workers send their signals through
 * Finish(), Fail() or End(), and then compares job states, recorded commands and the scheduler's
 * signals with what it expects. Worker signals arrive queued, so nothing a worker sends shows in
 * the list until Deliver() has run the event loop. Starts and run reports are collected in the
 * fixture's vectors, which build up over several runs unless a test clears them. The last test
 * works without the fixture, because its scheduler has to die before the list.
 */
#include "joblist/Scheduler.h"
#include "EventLoopWait.h"
#include "JobListTestUtil.h"
#include "ScriptedWorker.h"
#include "joblist/JobListModel.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The scheduler on scripted workers: each test says what every worker sends, and when.
class SchedulerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
        lang_ = std::make_unique<QTemporaryDir>();
        // The list's own texts: the shipped English, and a language with no status text at all.
        ASSERT_TRUE(
            QFile::copy(QUORELL_APP_DIR "/Lang/English.xml", lang_->filePath("English.xml")));
        ASSERT_TRUE(WriteLanguageFile(lang_->path(), "Bare", {{"cSbtnOK", "OK"}}));
    }
    // Resetting removes the temporary folder now instead of when statics are destroyed after main.
    static void TearDownTestSuite() { lang_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(texts_.LoadLanguage("English"));
        // Set again for each test, because the thread count is a setting outside the fixture and
        // several tests lower it to 1.
        SetConverterThreads(2);
        // Has to come before a run starts, because Worker() finds only workers that this factory
        // made.
        scheduler_.SetWorkerFactory(workers_.Factory());
        // Holds the jobs in the order they started; a job that is started again appears again.
        QObject::connect(&scheduler_, &TScheduler::JobStarted,
                         [this](TJobHandle job) { started_.push_back(job); });
        // One entry for each run that reports, so comparing the whole vector also checks that a
        // run reported just once and that a stopped run did not.
        QObject::connect(&scheduler_, &TScheduler::RunResult,
                         [this](bool errors) { results_.push_back(errors); });
        QObject::connect(&scheduler_, &TScheduler::RunEnded,
                         [this](TRunCounts counts) { ends_.push_back(counts); });
        QObject::connect(&scheduler_, &TScheduler::OutputPanelEnabled,
                         [this](bool enabled) { panelEnabled_ = enabled; });
        // Every event the scheduler sends must be one the job's state allows.
        QObject::connect(&jobs_, &TJobListModel::JobEventRefused,
                         [](TJobHandle, TJobState state, TJobEvent event) {
                             // Not fatal: the test goes on, but it fails. This makes each fixture
                             // test a check of the state rules as well, even where it does not
                             // look at them.
                             ADD_FAILURE() << "refused: " << JobEventName(event) << " in "
                                           << JobStateName(state);
                         });
    }

    // A job as a batch list brings it: its status as the language's text.
    TJobHandle Add(TJobState status = TJobState::Ready) {
        auto record = std::make_unique<TTreeViewRecord>();
        // The first job is clip1.avi and the second clip2.avi; tests that compare file names or
        // message texts rely on this count.
        record->Filename = QStringLiteral("/videos/clip%1.avi").arg(++added_);
        record->Status = jobs_.StatusText(status);
        // Set beside the text, because a language may lack status texts and the text alone would
        // then not tell a converted job.
        record->Converted = status == TJobState::Done;
        return jobs_.AddRecordToList(std::move(record));
    }
    TJobState Status(TJobHandle job) const { return jobs_.JobStatus(job); }
    // Needs a job whose worker is alive. The scheduler deletes the worker once its end is
    // delivered, so the reference must not be used after that Deliver().
    TScriptedWorker& Worker(TJobHandle job) {
        TScriptedWorker* worker = workers_.Of(job);
        EXPECT_NE(worker, nullptr);
        return *worker;
    }
    // Hands the scheduler what the workers sent.
    static void Deliver() { ASSERT_TRUE(SettleEvents()); }
    // Delivering the end also frees a thread, so the next waiting job may already have its worker
    // when this returns.
    void Finish(TJobHandle job) {
        Worker(job).Finish();
        Deliver();
    }
    // The reason has to be sent before the end, because an end with no result before it fails the
    // job by itself and the reason would come too late.
    void Fail(TJobHandle job, const QString& reason) {
        Worker(job).SendFailed(reason);
        Worker(job).SendEnded();
        Deliver();
    }
    // Ends the worker without a result. What becomes of the job depends on its state: one being
    // terminated becomes Terminated, one still converting becomes Failed.
    void End(TJobHandle job) {
        Worker(job).SendEnded();
        Deliver();
    }

    // The scheduler calls this through the lambda given to its constructor, so a test can set
    // noSetup_ at any point and the next call sees it.
    std::optional<TConversionSetup> Setup() const {
        if (noSetup_) {
            return std::nullopt;
        }
        return TConversionSetup{
            "/out", ".mp4", {{"Video", "-c:v mpeg4"}, {"Audio", "-c:a aac"}}, {}};
    }

    // Has to be filled before a fixture object is made, because the initializer of texts_
    // dereferences it.
    static std::unique_ptr<QTemporaryDir> lang_;
    int added_ = 0;
    bool noSetup_ = false;
    // The order of the members matters from here on: jobs_ is built on texts_ and scheduler_ on
    // jobs_, and they are destroyed in reverse.
    TXMLLanguage texts_{lang_->path()};
    TJobListModel jobs_{texts_};
    // Declared before scheduler_ and so destroyed after it: workers deleted with the scheduler
    // still record "Deleted" and take themselves out of the map here.
    TScriptedWorkers workers_;
    TScheduler scheduler_{jobs_, [this] { return Setup(); }};
    std::vector<TJobHandle> started_;
    std::vector<bool> results_;
    std::vector<TRunCounts> ends_;
    // Starts as true, so only a signal from the scheduler can make it false.
    bool panelEnabled_ = true;
};

std::unique_ptr<QTemporaryDir> SchedulerTest::lang_;

} // namespace

TEST_F(SchedulerTest, FiveJobsOnTwoWorkersRunInListOrderAndReportOnce) {
    std::vector<TJobHandle> added;
    for (int i = 0; i < 5; ++i) {
        added.push_back(Add());
    }
    ASSERT_TRUE(scheduler_.ConvertAll());
    EXPECT_FALSE(panelEnabled_);
    // Read without a Deliver() in between: ConvertAll() itself fills both threads before it
    // returns.
    EXPECT_EQ(started_, (std::vector<TJobHandle>{added[0], added[1]}));
    EXPECT_EQ(Status(added[0]), TJobState::Converting);
    EXPECT_EQ(Status(added[2]), TJobState::Queued);
    EXPECT_EQ(scheduler_.WorkerCount(), 2);
    EXPECT_TRUE(jobs_.AnyWorkerRunning()) << "the list asks the scheduler's count";

    // Each end lets the next waiting job start, in list order.
    for (TJobHandle job : added) {
        // With two threads, the end of job 0 starts job 2, the end of job 1 starts job 3 and the
        // end of job 2 starts job 4; the last two ends start nothing.
        Finish(job);
    }
    EXPECT_EQ(started_, added);
    // The count is taken as a worker is made, so 2 also shows that an ended worker is deleted
    // before its successor is created.
    EXPECT_EQ(workers_.MostAlive(), 2);
    EXPECT_EQ(workers_.Live(), 0) << "every worker is deleted after its end";
    EXPECT_EQ(scheduler_.WorkerCount(), 0);
    EXPECT_EQ(results_, std::vector<bool>{false});
    // The first number counts converted jobs, the second failed ones.
    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{5, 0}}));
    EXPECT_TRUE(panelEnabled_);
    for (TJobHandle job : added) {
        EXPECT_EQ(Status(job), TJobState::Done);
        EXPECT_EQ(jobs_.JobProgress(job), 100);
        EXPECT_TRUE(jobs_.Record(job)->OutputFile.startsWith("/out/clip"));
    }
}

TEST_F(SchedulerTest, TheWorkerGetsItsWholeRequestAndPriorityOnceBeforeItStarts) {
    // The priority is a setting shared with other tests, so the old value is put back below.
    const int saved = ConverterPriority();
    SetConverterPriority(-1);
    scheduler_.SetEncoder("/opt/encoder");
    const TJobHandle job = Add();
    TVideoInfo info;
    info.DurationMSec = 5000;
    // Stored before the run starts, because the request is filled in when the worker is made.
    jobs_.SetJobInfo(job, info, TFileStamp{1234, 99});
    ASSERT_TRUE(scheduler_.ConvertAll());
    // The worker was given its level inside ConvertAll(), so restoring the setting no longer
    // affects it.
    SetConverterPriority(saved);

    // Refers into the worker and is valid only until Finish(job) below, after which the worker is
    // deleted.
    const TJobRequest& request = Worker(job).Request();
    EXPECT_EQ(request.Job, job);
    EXPECT_EQ(request.InputFile, "/videos/clip1.avi");
    EXPECT_EQ(request.OutputFolder, "/out");
    EXPECT_EQ(request.OutputName, "clip1");
    EXPECT_EQ(request.Extension, ".mp4");
    ASSERT_EQ(request.Options.size(), 2u);
    EXPECT_EQ(request.Options[1].Value, "-c:a aac");
    EXPECT_EQ(request.Executable, "/opt/encoder");
    ASSERT_TRUE(request.ReadInfo.has_value()) << "information read in this run is passed on";
    EXPECT_EQ(request.ReadInfo->Info.DurationMSec, 5000);
    EXPECT_EQ(workers_.Commands(job), (QStringList{"Priority -1", "Start"}));

    // A job with a folder of its own below the run's writes there; the others keep the run's.
    const TJobHandle own = Add();
    // Set before Finish(job): that delivery lets the new job join the run, and its request takes
    // the folder as it is then.
    jobs_.Record(own)->RelativeFolder = QStringLiteral("a/b");
    Finish(job);
    EXPECT_EQ(Worker(own).Request().OutputFolder, "/out/a/b");
}

TEST_F(SchedulerTest, RefusedPrioritiesAreReportedAndTheLevelInForceKept) {
    // Levels 1 and 2 are refused, 0 and -1 granted.
    workers_.Grants = [](int level) { return level <= 0; };
    QSignalSpy refused(&scheduler_, &TScheduler::PriorityRefused);
    const int saved = ConverterPriority();
    SetConverterPriority(1);
    const TJobHandle a = Add();
    const TJobHandle b = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    SetConverterPriority(saved);
    // The start level is refused for both, and told once each before they start.
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused[0][0].toULongLong(), a);
    EXPECT_TRUE(refused[0][1].toString().contains("above normal (1)"));
    EXPECT_EQ(workers_.Commands(a), (QStringList{"Priority 1", "Start"}));
    // A scripted worker begins at level 0 and a refused level leaves it there, so both jobs share
    // 0 although 1 was asked for.
    EXPECT_EQ(scheduler_.CommonPriority({a, b}), 0);

    // Cleared so that the next count and the indexes cover only the refusals that follow.
    refused.clear();
    scheduler_.SetPriority({a}, -1);
    EXPECT_TRUE(refused.isEmpty());
    // Refused for both: a stays at the -1 granted just before and b at 0, so the two no longer
    // have a level in common.
    scheduler_.SetPriority({a, b}, 2);
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused[1][0].toULongLong(), b);
    const QString text = refused[1][1].toString();
    EXPECT_TRUE(text.contains("/videos/clip2.avi")) << text.toStdString();
    EXPECT_TRUE(text.contains("high (2)")) << text.toStdString();
    EXPECT_TRUE(text.contains("normal (0)")) << text.toStdString();
    // Each job shows the level really in force, not the one asked for.
    EXPECT_EQ(scheduler_.CommonPriority({a}), -1);
    EXPECT_EQ(scheduler_.CommonPriority({b}), 0);
    EXPECT_EQ(scheduler_.CommonPriority({a, b}), TScheduler::NoCommonPriority);
    const TJobHandle idle = Add();
    // A job without a worker has no level in force, so even a single one gives no common priority.
    EXPECT_EQ(scheduler_.CommonPriority({idle}), TScheduler::NoCommonPriority);
}

TEST_F(SchedulerTest, TheJobsLogIsClearedAtItsStartAndEndsWithTheReason) {
    SetConverterThreads(1);
    const TJobHandle job = Add(TJobState::Failed);
    jobs_.AddJobLogText(job, "an old run's output\n");
    ASSERT_TRUE(scheduler_.ConvertAll());
    // Checked before any worker signal is delivered, so the old text was removed by the start
    // itself and not by new output.
    EXPECT_TRUE(jobs_.JobLog(job)->IsEmpty());
    Worker(job).SendProgress(40);
    // The argument with a space tests the quoting, and the output without a final line break tests
    // that the reason still gets a line of its own.
    Worker(job).SendLog("ffmpeg", {"-i", "in put.avi"}, "frame=1\nInvalid data");
    Fail(job, "Encoding failed: Invalid data");

    EXPECT_EQ(jobs_.JobLog(job)->Text(),
              "$ ffmpeg -i 'in put.avi'\nframe=1\nInvalid data\nEncoding failed: Invalid data\n");
    EXPECT_EQ(Status(job), TJobState::Failed);
    EXPECT_EQ(jobs_.Record(job)->Error, "Encoding failed: Invalid data");
    EXPECT_EQ(results_, std::vector<bool>{true});
    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{0, 1}}));
}

TEST_F(SchedulerTest, RunTellsOverallProgressAndCountsOnlyItsOwnJobs) {
    SetConverterThreads(1);
    // Already converted, so it must count neither in the progress nor in the totals of the run.
    Add(TJobState::Done);
    const TJobHandle failedBefore = Add(TJobState::Failed);
    jobs_.Record(failedBefore)->Error = "old";
    const TJobHandle a = Add();
    std::vector<int> overall;
    QObject::connect(&scheduler_, &TScheduler::OverallProgressChanged,
                     [&overall](int percent) { overall.push_back(percent); });
    ASSERT_TRUE(scheduler_.ConvertAll());
    EXPECT_EQ(started_, std::vector<TJobHandle>{failedBefore}) << "the converted job is left";
    EXPECT_TRUE(jobs_.Record(failedBefore)->Error.isEmpty()) << "queuing clears the old error";
    Worker(failedBefore).SendProgress(50);
    Worker(failedBefore).SendRate({1.5, 4000});
    Deliver();
    EXPECT_EQ(jobs_.JobRate(failedBefore).Speed, 1.5);
    // The run has two jobs, one at 50 and one at 0, which gives (50 + 0) / 2 = 25. Counting the
    // converted job too would give (100 + 50 + 0) / 3 = 50.
    EXPECT_EQ(scheduler_.OverallPercent(), 25);
    Fail(failedBefore, "broken");
    EXPECT_EQ(jobs_.JobRate(failedBefore), TJobRate()) << "forgotten at the end";
    Finish(a);

    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{1, 1}}));
    EXPECT_EQ(results_, std::vector<bool>{true});
    // Fatal, because the check of the last but one value below needs at least two entries.
    ASSERT_GE(overall.size(), 3u);
    EXPECT_EQ(overall.front(), 0);
    EXPECT_TRUE(std::find(overall.begin(), overall.end(), 25) != overall.end());
    // A failed job counts as finished: the progress reaches 100 although one of the two failed,
    // and then NoRun tells that the run is over.
    EXPECT_EQ(overall[overall.size() - 2], 100);
    EXPECT_EQ(overall.back(), TRunProgress::NoRun);
}

TEST_F(SchedulerTest, JobsJoinARunThatGoesOnButNotAfterAStop) {
    SetConverterThreads(1);
    const TJobHandle first = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    const TJobHandle joining = Add();
    // A row that failed in an earlier run, as a batch list brings it, does not join.
    const TJobHandle failedBefore = Add(TJobState::Failed);
    // The only thread is busy, so nothing starts here; the new job gets its turn when the first
    // one ends.
    scheduler_.CheckConverters();
    Finish(first);
    EXPECT_EQ(started_, (std::vector<TJobHandle>{first, joining}));
    Finish(joining);
    EXPECT_EQ(Status(failedBefore), TJobState::Failed);
    // The job that joined is counted in the run, while the row that failed earlier is not.
    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{2, 0}}));

    // Convert all queues the failed job again; a stop leaves what waits, and nothing starts.
    started_.clear();
    const TJobHandle waiting = Add();
    // The failed row stands above the new one in the list, so it takes the only thread and the new
    // one is queued.
    ASSERT_TRUE(scheduler_.ConvertAll());
    scheduler_.TerminateAllQuiet();
    const TJobHandle late = Add();
    // Must not let the late job join, because the stop is still waiting for the running worker.
    scheduler_.CheckConverters();
    End(failedBefore);
    EXPECT_EQ(started_, std::vector<TJobHandle>{failedBefore});
    EXPECT_EQ(Status(failedBefore), TJobState::Terminated);
    // The stop takes a queued job to None, while the late one below was never queued and keeps
    // Ready.
    EXPECT_EQ(Status(waiting), TJobState::None);
    EXPECT_EQ(Status(late), TJobState::Ready);
    EXPECT_EQ(ends_.size(), 1u) << "the stopped run reports nothing";
    EXPECT_TRUE(panelEnabled_);
}

// StartOrJoin() answers with a text, which for a refusal is the reason; Running() tells whether a
// run exists.
TEST_F(SchedulerTest, AStartFromOutsideStartsOrJoinsOrSaysWhyNot) {
    SetConverterThreads(1);
    EXPECT_EQ(scheduler_.StartOrJoin(), "the job list is empty");
    EXPECT_FALSE(scheduler_.Running());

    const TJobHandle first = Add();
    EXPECT_EQ(scheduler_.StartOrJoin(), "");
    EXPECT_TRUE(scheduler_.Running());
    const TJobHandle second = Add();
    EXPECT_EQ(scheduler_.StartOrJoin(), "") << "joins the run that goes on";
    Finish(first);
    Finish(second);
    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{2, 0}})) << "one run of both jobs";
    EXPECT_EQ(scheduler_.StartOrJoin(), "every job of the list is converted");

    const TJobHandle third = Add();
    EXPECT_EQ(scheduler_.StartOrJoin(), "");
    scheduler_.TerminateAllQuiet();
    // The stopped worker has not ended yet, and until it does no new run may begin or be joined.
    EXPECT_EQ(scheduler_.StartOrJoin(), "a stop of all jobs is still under way");
    End(third);
    EXPECT_EQ(Status(third), TJobState::Terminated);

    // The terminated job is still unconverted, so the list has work and the missing setup is the
    // only reason left to refuse.
    noSetup_ = true;
    EXPECT_EQ(scheduler_.StartOrJoin(), "no output format with a profile is chosen");
    EXPECT_FALSE(scheduler_.Running());
}

TEST_F(SchedulerTest, TerminateAllWithTwoRunningAndThreeQueued) {
    std::vector<TJobHandle> added;
    for (int i = 0; i < 5; ++i) {
        added.push_back(Add());
    }
    ASSERT_TRUE(scheduler_.ConvertAll());
    // Pauses one of the two running jobs, so that the stop meets both a converting and a paused
    // job.
    scheduler_.Pause({added[1]});
    bool asked = false;
    scheduler_.TerminateAll([&](const QString& question) {
        // The text is compared inside the callback, so the flag is needed to prove that the
        // question was asked at all.
        asked = true;
        EXPECT_EQ(question, "Are you sure you want to terminate the conversion?");
        return true;
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(Status(added[0]), TJobState::Terminating);
    EXPECT_EQ(Status(added[1]), TJobState::Terminating) << "a paused job is stopped too";
    // Terminate goes straight to the paused worker, with no Resume before it.
    EXPECT_EQ(workers_.Commands(added[1]),
              (QStringList{"Priority 0", "Start", "Pause", "Terminate"}));
    for (int i = 2; i < 5; ++i) {
        // Queued jobs have no worker to wait for, so they leave the queue at once, while the
        // running ones stay Terminating until their workers end.
        EXPECT_EQ(Status(added[i]), TJobState::None);
    }
    End(added[0]);
    // A thread is free again here, which in a run that goes on would start the next queued job.
    EXPECT_EQ(scheduler_.WorkerCount(), 1);
    EXPECT_EQ(started_.size(), 2u) << "no queued job starts after the stop";
    End(added[1]);
    EXPECT_EQ(Status(added[0]), TJobState::Terminated);
    EXPECT_EQ(Status(added[1]), TJobState::Terminated);
    EXPECT_TRUE(results_.empty());
    EXPECT_TRUE(panelEnabled_);
}

TEST_F(SchedulerTest, PauseResumeAndTerminateOneJob) {
    const TJobHandle job = Add();
    const TJobHandle other = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    // The list learns from the scheduler that the job has a worker.
    EXPECT_TRUE(jobs_.HasWorker(job));
    // A row cannot be removed while its job has a worker; the same check turns true once the
    // worker has ended.
    EXPECT_FALSE(jobs_.CanRemove({jobs_.RowOf(job)}));
    EXPECT_TRUE(scheduler_.CanPause({job}));
    EXPECT_FALSE(scheduler_.CanResume({job}));
    scheduler_.Pause({job});
    scheduler_.Pause({job}); // a held job is not held twice
    EXPECT_EQ(Status(job), TJobState::Paused);
    EXPECT_EQ(Status(other), TJobState::Converting);
    EXPECT_TRUE(scheduler_.CanResume({job}));
    scheduler_.Resume({job});
    EXPECT_EQ(Status(job), TJobState::Converting);
    scheduler_.Pause({job});
    scheduler_.Terminate({job});
    EXPECT_EQ(Status(job), TJobState::Terminating);
    EXPECT_FALSE(scheduler_.CanPause({job}));
    // Shows one Pause for the two calls in a row; the second Pause belongs to the later hold after
    // Resume.
    EXPECT_EQ(workers_.Commands(job),
              (QStringList{"Priority 0", "Start", "Pause", "Resume", "Pause", "Terminate"}));
    End(job);
    EXPECT_EQ(Status(job), TJobState::Terminated);
    EXPECT_FALSE(scheduler_.HasWorker(job));
    EXPECT_TRUE(jobs_.CanRemove({jobs_.RowOf(job)}));
    Finish(other);
    EXPECT_EQ(results_, std::vector<bool>{false}) << "a terminated job is no error";
    // The terminated job appears in neither number: one converted, none failed.
    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{1, 0}}));
}

TEST_F(SchedulerTest, PauseAllAndResumeAllOnOneToggle) {
    const TJobHandle a = Add();
    const TJobHandle b = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    // The same call pauses while jobs are converting and resumes once all are paused.
    scheduler_.PauseOrResumeAll();
    EXPECT_TRUE(scheduler_.AllPaused());
    EXPECT_EQ(Status(a), TJobState::Paused);
    EXPECT_EQ(Status(b), TJobState::Paused);
    EXPECT_TRUE(scheduler_.CanResume({a, b}));
    EXPECT_FALSE(scheduler_.CanPause({a, b}));
    scheduler_.PauseOrResumeAll();
    EXPECT_FALSE(scheduler_.AllPaused());
    EXPECT_EQ(Status(a), TJobState::Converting);
    EXPECT_EQ(workers_.Commands(b), (QStringList{"Priority 0", "Start", "Pause", "Resume"}));
}

TEST_F(SchedulerTest, AFileWrittenBeforeTheStopIsKeptAndAFailureCrossingItIsNoError) {
    const TJobHandle converted = Add();
    const TJobHandle failed = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    // These signals are only queued here; the scheduler learns of them in Deliver(), after the
    // stop below.
    Worker(converted).Finish();
    Worker(failed).SendFailed("broken");
    Worker(failed).SendEnded();
    // The user stops both before their results arrive.
    scheduler_.Terminate({converted, failed});
    Deliver();
    EXPECT_EQ(Status(converted), TJobState::Done);
    EXPECT_EQ(Status(failed), TJobState::Terminated);
    // The reason is kept out of the row's error and is found only in the log.
    EXPECT_TRUE(jobs_.Record(failed)->Error.isEmpty());
    EXPECT_TRUE(jobs_.JobLog(failed)->Text().contains("broken"));
}

TEST_F(SchedulerTest, AWorkerEndingWithoutAResultFailsItsJob) {
    const TJobHandle job = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    // No stop was asked for, so an end without Converted or Failed cannot pass as a conversion.
    End(job);
    EXPECT_EQ(Status(job), TJobState::Failed);
    EXPECT_EQ(results_, std::vector<bool>{true});
}

TEST_F(SchedulerTest, StepsOfAJobKeepItConverting) {
    const TJobHandle job = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    // Made after the start, so that the row changes of queuing and starting are not recorded.
    QSignalSpy changes(&jobs_, &QAbstractItemModel::dataChanged);
    emit Worker(job).StepDone(0);
    Deliver();
    EXPECT_EQ(Status(job), TJobState::Converting);
    EXPECT_TRUE(changes.isEmpty());
    Finish(job);
    EXPECT_EQ(Status(job), TJobState::Done);
}

TEST_F(SchedulerTest, ResetWhileRunningQueuesAndWhileIdleClears) {
    const TJobHandle done = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    Finish(done);
    EXPECT_FALSE(jobs_.AnyJobNotConverted());
    QSignalSpy changes(&jobs_, &QAbstractItemModel::dataChanged);
    scheduler_.Reset({done});
    // Status and progress are both reset, yet the views are told only once.
    EXPECT_EQ(changes.size(), 1) << "one change of the row";
    EXPECT_EQ(Status(done), TJobState::None);
    EXPECT_TRUE(jobs_.AnyJobNotConverted());
    EXPECT_EQ(jobs_.JobProgress(done), 0);

    // With one thread the order of starts is plain to see. The list now holds done, running and
    // failed, in that order.
    SetConverterThreads(1);
    const TJobHandle running = Add();
    const TJobHandle failed = Add(TJobState::Failed);
    jobs_.Record(failed)->Error = "old";
    ASSERT_TRUE(scheduler_.ConvertAll());
    EXPECT_EQ(started_.back(), done);
    Finish(done);
    EXPECT_EQ(started_.back(), running);
    EXPECT_FALSE(scheduler_.CanReset({running}));
    // One job that can be reset is enough for the selection; Reset() then leaves the running one
    // untouched.
    EXPECT_TRUE(scheduler_.CanReset({done, running}));
    scheduler_.Reset({done, running});
    EXPECT_EQ(Status(done), TJobState::Queued);
    EXPECT_EQ(Status(running), TJobState::Converting);
    Finish(running);
    // It stands above the failed job in the list, so it goes first although it was queued later.
    EXPECT_EQ(started_.back(), done) << "the reset job waits in its place in the list";
    Finish(done);
    EXPECT_EQ(started_.back(), failed);
    Finish(failed);
    EXPECT_EQ(Status(done), TJobState::Done);
    // The second run has four ends but counts three jobs: the one converted twice within it counts
    // once.
    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{1, 0}, {3, 0}}));
}

TEST_F(SchedulerTest, ALanguageWithoutStatusTextsChangesNoRule) {
    // Loaded before the jobs are added, so that their rows carry no status text from the start.
    ASSERT_TRUE(texts_.LoadLanguage("Bare"));
    const TJobHandle failing = Add();
    const TJobHandle good = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    Fail(failing, "broken");
    Finish(good);
    EXPECT_EQ(jobs_.StatusTextAt(jobs_.RowOf(good)), "");
    EXPECT_EQ(results_, std::vector<bool>{true});

    // The next Convert all leaves the converted job alone and tries the failed one once more.
    started_.clear();
    ASSERT_TRUE(scheduler_.ConvertAll());
    // With no text to go by, the list still tells the converted job from the failed one, so only
    // the latter starts.
    EXPECT_EQ(started_, std::vector<TJobHandle>{failing});
}

TEST_F(SchedulerTest, DeletingRowsOfRunningJobsIsRefusedAndOthersGo) {
    SetConverterThreads(1);
    const TJobHandle running = Add();
    const TJobHandle waiting = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    EXPECT_FALSE(jobs_.CanClear());
    // The callback agrees to the question. Row 0 has a worker and stays, row 1 is only queued and
    // goes, so one row is removed.
    EXPECT_EQ(jobs_.RemoveSelected({0, 1}, [](const QString&) { return true; }), 1);
    EXPECT_EQ(jobs_.RowOf(waiting), -1);
    // What a worker sends for a row deleted meanwhile finds nothing.
    Finish(running);
    // The removed job is not counted, and the run ends without waiting for it.
    EXPECT_EQ(ends_, (std::vector<TRunCounts>{{1, 0}}));
    EXPECT_TRUE(jobs_.CanClear());
}

TEST_F(SchedulerTest, WhatAWorkersThreadSendsArrivesOnTheUiThreadInOrder) {
    const TJobHandle job = Add();
    ASSERT_TRUE(scheduler_.ConvertAll());
    // Looked up before the thread starts, so the thread touches only the worker and not the map of
    // workers.
    TScriptedWorker& worker = Worker(job);
    std::thread thread([&worker] {
        worker.SendProgress(30);
        worker.SendLog("ffmpeg", {"-i", "a.avi"}, "done\n");
        worker.Finish();
    });
    // Events are handled on this thread, so until the join nothing is delivered and the worker
    // cannot be deleted while the other thread still uses it.
    thread.join();
    ASSERT_TRUE(WaitUntil([this] { return !scheduler_.Running(); }, 5000));
    EXPECT_EQ(Status(job), TJobState::Done);
    EXPECT_EQ(jobs_.JobLog(job)->Text(), "$ ffmpeg -i a.avi\ndone\n");
}

TEST(SchedulerLifetime, AGoneSchedulerDeletesItsRunningWorkersAndTheListStopsAsking) {
    TJobListModel jobs;
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = "/videos/a.avi";
    const TJobHandle job = jobs.AddRecordToList(std::move(record));
    // Declared outside the inner block, because the workers deleted with the scheduler write to it
    // and it is read afterwards.
    TScriptedWorkers workers;
    {
        TScheduler scheduler(jobs, [] {
            return std::optional<TConversionSetup>(TConversionSetup{"/out", ".mp4", {}, {}});
        });
        scheduler.SetWorkerFactory(workers.Factory());
        ASSERT_TRUE(scheduler.ConvertAll());
        EXPECT_TRUE(jobs.HasWorker(job));
        // The worker sends after its owner is gone; nothing of it arrives.
        workers.Of(job)->SendProgress(50);
    }
    EXPECT_EQ(workers.Live(), 0);
    // The commands are kept by job and not by worker, so they can be read after the worker is
    // gone.
    EXPECT_EQ(workers.Commands(job).back(), "Deleted");
    // Runs the event loop, so that the queued progress would arrive now if anything still received
    // it.
    ASSERT_TRUE(SettleEvents());
    EXPECT_EQ(jobs.JobProgress(job), TJobListModel::NoProgress);
    // The list outlives the scheduler and still answers.
    EXPECT_FALSE(jobs.HasWorker(job));
    EXPECT_FALSE(jobs.AnyWorkerRunning());
    EXPECT_TRUE(jobs.CanClear());
}
