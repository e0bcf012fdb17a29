#include "joblist/Scheduler.h"
#include "EventLoopWait.h"
#include "JobListTestUtil.h"
#include "TestMedia.h"
#include "engine/ConverterThread.h"
#include "joblist/JobListModel.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class SchedulerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
        media_ = std::make_unique<QTemporaryDir>();
        // The list's own texts: the shipped English, and a language with no status text at all.
        ASSERT_TRUE(QDir(media_->path()).mkdir("Lang"));
        ASSERT_TRUE(
            QFile::copy(QUORELL_APP_DIR "/Lang/English.xml", LangFolder() + "/English.xml"));
        ASSERT_TRUE(WriteLanguageFile(LangFolder(), "Bare", {{"cSbtnOK", "OK"}}));
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("short.avi"), 0.5));
        // Held to real time by the encoder, so a job stays running for a while.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("slow.avi"), 3.0));
    }
    static void TearDownTestSuite() { media_.reset(); }
    static QString LangFolder() { return media_->filePath("Lang"); }

    void SetUp() override {
        ASSERT_TRUE(texts_.LoadLanguage("English"));
        SetConverterThreads(2);
        scheduler_.SetEncoder(QStringLiteral(QUORELL_APP_DIR "/ffmpeg"));
        QObject::connect(&scheduler_, &TScheduler::JobStarted, [this](TJobHandle job) {
            started_.push_back(job);
            maxWorkers_ = std::max(maxWorkers_, ActiveWorkerCount());
        });
        QObject::connect(&scheduler_, &TScheduler::RunResult,
                         [this](bool errors) { results_.push_back(errors); });
        QObject::connect(&scheduler_, &TScheduler::OutputPanelEnabled,
                         [this](bool enabled) { panelEnabled_ = enabled; });
    }
    void TearDown() override {
        scheduler_.TerminateAllQuiet();
        WaitIdle();
    }

    // A job as a batch list brings it: its status as the language's text.
    TJobHandle Add(const QString& clip, TJobState status = TJobState::Ready) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = media_->filePath(clip);
        record->Status = jobs_.StatusText(status);
        return jobs_.AddRecordToList(std::move(record));
    }
    TJobState Status(TJobHandle job) const { return jobs_.JobStatus(job); }
    bool WaitIdle(int ms = 60000) {
        return WaitUntil([] { return ActiveWorkerCount() == 0; }, ms) &&
               WaitUntil([this] { return panelEnabled_; }, ms);
    }
    bool WaitStatus(TJobHandle job, TJobState status, int ms = 30000) {
        return WaitUntil([&] { return Status(job) == status; }, ms);
    }

    std::optional<TConversionSetup> Setup() const {
        if (noSetup_) {
            return std::nullopt;
        }
        TConversionSetup setup{
            out_.path(), ".mp4", {{"Video", "-c:v mpeg4"}, {"Audio", "-c:a aac"}}};
        if (slow_) {
            setup.Options.push_back({"Pace", "-vf realtime"});
        }
        return setup;
    }

    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir out_;
    bool slow_ = false;
    bool noSetup_ = false;
    TXMLLanguage texts_{LangFolder()};
    TJobListModel jobs_{texts_};
    TScheduler scheduler_{jobs_, [this] { return Setup(); }};
    std::vector<TJobHandle> started_;
    std::vector<bool> results_;
    int maxWorkers_ = 0;
    bool panelEnabled_ = true;
};

std::unique_ptr<QTemporaryDir> SchedulerTest::media_;

} // namespace

TEST_F(SchedulerTest, FiveJobsOnTwoWorkersRunInListOrderAndReportOnce) {
    std::vector<TJobHandle> added;
    for (int i = 0; i < 5; ++i) {
        added.push_back(Add("short.avi"));
    }
    ASSERT_TRUE(scheduler_.ConvertAll());
    EXPECT_FALSE(panelEnabled_);
    EXPECT_EQ(started_.size(), 2u);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(started_, added);
    EXPECT_EQ(maxWorkers_, 2);
    EXPECT_EQ(results_, std::vector<bool>{false});
    for (TJobHandle job : added) {
        EXPECT_EQ(Status(job), TJobState::Done);
        EXPECT_EQ(jobs_.JobProgress(job), 100);
        EXPECT_TRUE(QFile::exists(jobs_.Record(job)->OutputFile));
    }
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files).size(), 5);
}

TEST_F(SchedulerTest, RunTellsItsSpeedOverallProgressAndCounts) {
    SetConverterThreads(1);
    slow_ = true;
    const TJobHandle done = Add("short.avi", TJobState::Done);
    jobs_.Record(done)->Converted = true;
    const TJobHandle slow = Add("slow.avi");
    const TJobHandle failing = Add("missing.avi");
    std::vector<int> overall;
    std::vector<TRunCounts> ends;
    QObject::connect(&scheduler_, &TScheduler::OverallProgressChanged,
                     [&overall](int percent) { overall.push_back(percent); });
    QObject::connect(&scheduler_, &TScheduler::RunEnded,
                     [&ends](TRunCounts counts) { ends.push_back(counts); });

    ASSERT_TRUE(scheduler_.ConvertAll());
    // The encoder's speed reaches the converting job's row.
    ASSERT_TRUE(WaitUntil([&] { return jobs_.JobRate(slow).Speed > 0.0; }, 30000));
    EXPECT_EQ(Status(slow), TJobState::Converting);
    EXPECT_GT(scheduler_.OverallPercent(), -1);
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(Status(failing), TJobState::Failed);
    EXPECT_EQ(ends, (std::vector<TRunCounts>{{1, 1}})) << "the job converted before is not counted";
    EXPECT_EQ(jobs_.JobRate(slow), TJobRate()) << "forgotten at the end";
    ASSERT_GE(overall.size(), 3u);
    EXPECT_EQ(overall.front(), 0);
    EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end() - 1));
    EXPECT_TRUE(std::any_of(overall.begin(), overall.end(), [](int p) { return p > 0 && p < 50; }))
        << "the slow job's progress moves the whole run";
    EXPECT_EQ(overall[overall.size() - 2], 100);
    EXPECT_EQ(overall.back(), TRunProgress::NoRun);
    EXPECT_EQ(scheduler_.OverallPercent(), TRunProgress::NoRun);
}

TEST_F(SchedulerTest, ConvertAllRequeuesEverythingButOK) {
    const TJobHandle ok = Add("short.avi", TJobState::Done);
    jobs_.Record(ok)->Converted = true;
    const TJobHandle failed = Add("short.avi", TJobState::Failed);
    jobs_.Record(failed)->Error = "old error";
    const TJobHandle stopped = Add("short.avi", TJobState::Terminated);
    jobs_.Record(stopped)->Aborted = true;

    ASSERT_TRUE(scheduler_.ConvertAll());
    EXPECT_EQ(Status(ok), TJobState::Done);
    EXPECT_TRUE(jobs_.Record(failed)->Error.isEmpty());
    EXPECT_FALSE(jobs_.Record(stopped)->Aborted);
    EXPECT_EQ(started_, (std::vector<TJobHandle>{failed, stopped}));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(failed), TJobState::Done);
    EXPECT_EQ(Status(stopped), TJobState::Done);
    EXPECT_EQ(results_, std::vector<bool>{false});
}

TEST_F(SchedulerTest, FailedJobEndsTheRunWithErrors) {
    const TJobHandle job = Add("missing.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(job), TJobState::Failed);
    EXPECT_TRUE(jobs_.Record(job)->Error.startsWith("Encoding failed\r\n"));
    EXPECT_EQ(results_, std::vector<bool>{true});
}

TEST_F(SchedulerTest, JobAddedDuringARunJoinsItButNotAfterAStop) {
    SetConverterThreads(1);
    slow_ = true;
    const TJobHandle first = Add("short.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    const TJobHandle joining = Add("short.avi");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(started_, (std::vector<TJobHandle>{first, joining}));
    EXPECT_EQ(Status(joining), TJobState::Done);

    started_.clear();
    const TJobHandle running = Add("slow.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(running, TJobState::Converting));
    scheduler_.TerminateAllQuiet();
    const TJobHandle late = Add("short.avi");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(started_, std::vector<TJobHandle>{running});
    EXPECT_EQ(Status(running), TJobState::Terminated);
    EXPECT_EQ(Status(late), TJobState::Ready);
    EXPECT_EQ(results_.size(), 1u); // the stopped run reports nothing
}

TEST_F(SchedulerTest, TheResultCountsOnlyTheJobsOfItsRun) {
    SetConverterThreads(1);
    slow_ = true;
    std::vector<TRunCounts> ends;
    QObject::connect(&scheduler_, &TScheduler::RunEnded,
                     [&ends](TRunCounts counts) { ends.push_back(counts); });
    const TJobHandle running = Add("slow.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(running, TJobState::Converting));
    // A batch list brings a row that failed in an earlier run and one to convert.
    const TJobHandle failedBefore = Add("short.avi", TJobState::Failed);
    const TJobHandle joining = Add("short.avi");
    scheduler_.CheckConverters();
    slow_ = false;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(joining), TJobState::Done);
    EXPECT_EQ(Status(failedBefore), TJobState::Failed);
    EXPECT_EQ(ends, (std::vector<TRunCounts>{{2, 0}}));
    EXPECT_EQ(results_, std::vector<bool>{false});
}

TEST_F(SchedulerTest, AStartFromOutsideStartsOrJoinsOrSaysWhyNot) {
    SetConverterThreads(1);
    std::vector<TRunCounts> ends;
    QObject::connect(&scheduler_, &TScheduler::RunEnded,
                     [&ends](TRunCounts counts) { ends.push_back(counts); });
    EXPECT_EQ(scheduler_.StartOrJoin(), "the job list is empty");
    EXPECT_FALSE(scheduler_.Running());

    const TJobHandle first = Add("short.avi");
    EXPECT_EQ(scheduler_.StartOrJoin(), "");
    EXPECT_TRUE(scheduler_.Running());
    const TJobHandle second = Add("short.avi");
    EXPECT_EQ(scheduler_.StartOrJoin(), "") << "joins the run that goes on";
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(first), TJobState::Done);
    EXPECT_EQ(Status(second), TJobState::Done);
    EXPECT_EQ(ends, (std::vector<TRunCounts>{{2, 0}})) << "one run of both jobs";
    EXPECT_EQ(scheduler_.StartOrJoin(), "every job of the list is converted");

    slow_ = true;
    const TJobHandle slow = Add("slow.avi");
    EXPECT_EQ(scheduler_.StartOrJoin(), "");
    ASSERT_TRUE(WaitStatus(slow, TJobState::Converting));
    scheduler_.TerminateAllQuiet();
    EXPECT_EQ(scheduler_.StartOrJoin(), "a stop of all jobs is still under way");
    ASSERT_TRUE(WaitIdle());

    noSetup_ = true;
    EXPECT_EQ(scheduler_.StartOrJoin(), "no output format with a profile is chosen");
    EXPECT_FALSE(scheduler_.Running());
    EXPECT_EQ(Status(slow), TJobState::Terminated);
}

TEST_F(SchedulerTest, TerminateAllWithTwoRunningAndThreeQueued) {
    slow_ = true;
    std::vector<TJobHandle> added;
    for (int i = 0; i < 5; ++i) {
        added.push_back(Add("slow.avi"));
    }
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(added[1], TJobState::Converting));
    bool asked = false;
    scheduler_.TerminateAll([&](const QString& question) {
        asked = true;
        EXPECT_EQ(question, "Are you sure you want to terminate the conversion?");
        return true;
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(Status(added[0]), TJobState::Terminating);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(Status(added[i]), TJobState::None);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(added[0]), TJobState::Terminated);
    EXPECT_EQ(Status(added[1]), TJobState::Terminated);
    EXPECT_EQ(started_.size(), 2u);
    EXPECT_TRUE(results_.empty());
    EXPECT_TRUE(panelEnabled_);
    EXPECT_TRUE(QDir(out_.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SchedulerTest, PauseAllAndResumeAllOnOneToggle) {
    slow_ = true;
    const TJobHandle a = Add("slow.avi");
    const TJobHandle b = Add("slow.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(b, TJobState::Converting));
    scheduler_.PauseOrResumeAll();
    EXPECT_TRUE(scheduler_.AllPaused());
    EXPECT_EQ(Status(a), TJobState::Paused);
    EXPECT_EQ(Status(b), TJobState::Paused);
    EXPECT_TRUE(scheduler_.CanResume({a, b}));
    EXPECT_FALSE(scheduler_.CanPause({a, b}));
    scheduler_.PauseOrResumeAll();
    EXPECT_FALSE(scheduler_.AllPaused());
    EXPECT_EQ(Status(a), TJobState::Converting);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(a), TJobState::Done);
    EXPECT_EQ(Status(b), TJobState::Done);
}

TEST_F(SchedulerTest, TerminatingAPausedJobEndsItTerminated) {
    slow_ = true;
    const TJobHandle job = Add("slow.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(job, TJobState::Converting));
    // The list learns from the scheduler that the job has a worker.
    EXPECT_TRUE(scheduler_.HasWorker(job));
    EXPECT_TRUE(jobs_.HasWorker(job));
    EXPECT_FALSE(jobs_.CanRemove({jobs_.RowOf(job)}));
    scheduler_.Pause({job});
    EXPECT_EQ(Status(job), TJobState::Paused);
    scheduler_.Terminate({job});
    EXPECT_FALSE(jobs_.Record(job)->Paused);
    EXPECT_TRUE(jobs_.Record(job)->Aborted);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(job), TJobState::Terminated);
    EXPECT_FALSE(scheduler_.HasWorker(job));
    EXPECT_TRUE(jobs_.CanRemove({jobs_.RowOf(job)}));
    EXPECT_EQ(results_, std::vector<bool>{false}); // a terminated job is no error
}

TEST_F(SchedulerTest, ResetWhileRunningQueuesAndWhileIdleClears) {
    const TJobHandle done = Add("short.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle());
    scheduler_.Reset({done});
    EXPECT_EQ(Status(done), TJobState::None);
    EXPECT_FALSE(jobs_.Record(done)->Converted);
    EXPECT_EQ(jobs_.JobProgress(done), 0);

    SetConverterThreads(1);
    slow_ = true;
    const TJobHandle running = Add("slow.avi");
    jobs_.Record(done)->Converted = true;
    jobs_.SetJobStatus(done, TJobState::Done);
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(running, TJobState::Converting));
    EXPECT_FALSE(scheduler_.CanReset({running}));
    scheduler_.Reset({done, running});
    EXPECT_EQ(Status(done), TJobState::Queued);
    EXPECT_EQ(Status(running), TJobState::Converting);
    slow_ = false;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(done), TJobState::Done);
    EXPECT_EQ(started_.back(), done);
}

TEST_F(SchedulerTest, CommonPriorityOfTheSelectedJobs) {
    slow_ = true;
    const TJobHandle a = Add("slow.avi");
    const TJobHandle b = Add("slow.avi");
    const TJobHandle idle = Add("short.avi");
    SetConverterThreads(2);
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(b, TJobState::Converting));
    EXPECT_EQ(scheduler_.CommonPriority({a, b, idle}), 0);
    scheduler_.SetPriority({b}, 2);
    EXPECT_EQ(scheduler_.CommonPriority({a, b}), TScheduler::NoCommonPriority);
    scheduler_.SetPriority({a, b}, -2);
    EXPECT_EQ(scheduler_.CommonPriority({a, b}), -2);
    EXPECT_EQ(scheduler_.CommonPriority({idle}), TScheduler::NoCommonPriority);
}

TEST_F(SchedulerTest, ALanguageWithoutStatusTextsChangesNoRule) {
    ASSERT_TRUE(texts_.LoadLanguage("Bare"));
    const TJobHandle failing = Add("missing.avi");
    const TJobHandle good = Add("short.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    // A failed job is not started again within the run, whatever the language lacks.
    ASSERT_TRUE(WaitIdle(20000)) << "jobs started: " << started_.size();
    EXPECT_EQ(started_, (std::vector<TJobHandle>{failing, good}));
    EXPECT_EQ(Status(failing), TJobState::Failed);
    EXPECT_EQ(Status(good), TJobState::Done);
    EXPECT_EQ(jobs_.StatusTextAt(jobs_.RowOf(good)), "");
    EXPECT_EQ(results_, std::vector<bool>{true});

    // The next Convert all leaves the converted job alone and tries the failed one once more.
    started_.clear();
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle(20000));
    EXPECT_EQ(started_, std::vector<TJobHandle>{failing});
    EXPECT_EQ(results_, (std::vector<bool>{true, true}));
}

TEST_F(SchedulerTest, ALanguageSwitchedBetweenRunsChangesNoRule) {
    const TJobHandle failing = Add("missing.avi");
    const TJobHandle good = Add("short.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Status(good), TJobState::Done);

    ASSERT_TRUE(texts_.LoadLanguage("Bare"));
    jobs_.Retranslate();
    const TJobHandle added = Add("short.avi"); // Ready, though the language shows nothing
    EXPECT_EQ(Status(added), TJobState::None);
    started_.clear();
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle(20000));
    EXPECT_EQ(started_, (std::vector<TJobHandle>{failing, added}));
    EXPECT_EQ(Status(good), TJobState::Done);
    EXPECT_EQ(Status(failing), TJobState::Failed);
    EXPECT_EQ(Status(added), TJobState::Done);
    EXPECT_EQ(results_, (std::vector<bool>{true, true}));
}

namespace {

// A worker on a system that refuses to raise an encoder above normal priority.
class UnprivilegedWorker : public TConverterThread {
public:
    int GetPriority() override { return level_; }
    bool SetPriority(int level) override {
        if (level > 0) {
            return false;
        }
        level_ = level;
        return TConverterThread::SetPriority(level);
    }

private:
    int level_ = 0;
};

} // namespace

TEST_F(SchedulerTest, RefusedPriorityIsReportedAndTheLevelInForceKept) {
    scheduler_.SetWorkerFactory([] { return std::make_unique<UnprivilegedWorker>(); });
    QSignalSpy refused(&scheduler_, &TScheduler::PriorityRefused);
    slow_ = true;
    const TJobHandle a = Add("slow.avi");
    const TJobHandle b = Add("slow.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitStatus(b, TJobState::Converting));

    scheduler_.SetPriority({a}, -1);
    EXPECT_TRUE(refused.isEmpty());
    scheduler_.SetPriority({a, b}, 2);
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused[0][0].toULongLong(), a);
    EXPECT_EQ(refused[1][0].toULongLong(), b);
    const QString text = refused[1][1].toString();
    EXPECT_TRUE(text.contains(jobs_.Record(b)->Filename)) << text.toStdString();
    EXPECT_TRUE(text.contains("high (2)")) << text.toStdString();
    EXPECT_TRUE(text.contains("normal (0)")) << text.toStdString();
    // Each job shows the level really in force, not the one asked for.
    EXPECT_EQ(scheduler_.CommonPriority({a}), -1);
    EXPECT_EQ(scheduler_.CommonPriority({b}), 0);
    EXPECT_EQ(scheduler_.CommonPriority({a, b}), TScheduler::NoCommonPriority);
}

TEST_F(SchedulerTest, RefusedStartPriorityIsReported) {
    scheduler_.SetWorkerFactory([] { return std::make_unique<UnprivilegedWorker>(); });
    QSignalSpy refused(&scheduler_, &TScheduler::PriorityRefused);
    const int saved = ConverterPriority();
    SetConverterPriority(1);
    const TJobHandle job = Add("short.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    SetConverterPriority(saved);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][0].toULongLong(), job);
    EXPECT_TRUE(refused[0][1].toString().contains("normal (0)"))
        << refused[0][1].toString().toStdString();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(job), TJobState::Done);
}

TEST(SchedulerLifetime, TheListStopsAskingAGoneScheduler) {
    TJobListModel jobs;
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = "/nonexistent/a.avi";
    const TJobHandle job = jobs.AddRecordToList(std::move(record));
    {
        TScheduler scheduler(jobs, [] { return std::optional<TConversionSetup>{}; });
        EXPECT_FALSE(jobs.HasWorker(job));
        EXPECT_TRUE(jobs.CanRemove({0}));
    }
    // The list outlives the scheduler and still answers.
    EXPECT_FALSE(jobs.HasWorker(job));
    EXPECT_FALSE(jobs.AnyWorkerRunning());
    EXPECT_TRUE(jobs.CanClear());
}
