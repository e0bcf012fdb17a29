/*
 * Runs whole conversions with the real ffmpeg and checks job states, logs and files on disk. A
 * test adds records to the list, starts the scheduler and waits until it is idle before it checks
 * anything, because the workers run beside the test. The scheduler asks the fixture for its setup,
 * and the fixture collects the result of each run. The source clips are shared by the suite, but
 * output folder, list and scheduler are new for each test.
 */
#include "EventLoopWait.h"
#include "TestMedia.h"
#include "joblist/JobListModel.h"
#include "joblist/Scheduler.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The scheduler with the real encoder, end to end: a few runs that the scripted tests cannot show.
class SchedulerEncoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
        media_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("short.avi"), 0.5));
        // Held to real time by the encoder, so a job stays running for a while.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("slow.avi"), 3.0));
    }
    // Deletes the clips' folder now, not when static objects are destroyed at program exit.
    static void TearDownTestSuite() { media_.reset(); }

    void SetUp() override {
        SetConverterThreads(2);
        scheduler_.SetEncoder(QStringLiteral(QUORELL_APP_DIR "/ffmpeg"));
        // Each finished run adds one entry, true if it had errors, so the size of the vector also
        // tells how many runs reported.
        QObject::connect(&scheduler_, &TScheduler::RunResult,
                         [this](bool errors) { results_.push_back(errors); });
    }
    void TearDown() override {
        // A failed assertion may leave jobs running. They must end before the members go, because
        // results_ is destroyed before scheduler_ and the handler above writes to it.
        scheduler_.TerminateAllQuiet();
        WaitIdle();
    }

    TJobHandle Add(const QString& clip, const QString& relativeFolder = {}) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = media_->filePath(clip);
        record->RelativeFolder = relativeFolder;
        // The list takes over the record; the test keeps just the handle and looks everything up
        // through it.
        return jobs_.AddRecordToList(std::move(record));
    }
    TJobState Status(TJobHandle job) const { return jobs_.JobStatus(job); }
    bool WaitIdle(int ms = 60000) {
        // Both conditions are needed: no worker left and the run itself over.
        return WaitUntil([this] { return scheduler_.WorkerCount() == 0 && !scheduler_.Running(); },
                         ms);
    }

    std::optional<TConversionSetup> Setup() const {
        TConversionSetup setup{
            out_.path(), ".mp4", {{"Video", "-c:v mpeg4"}, {"Audio", "-c:a aac"}}, {}};
        // Read each time the scheduler asks for a setup, so a test must set slow_ before
        // ConvertAll().
        if (slow_) {
            // The realtime filter of ffmpeg holds back frames to playing speed, so the
            // three-second clip takes about three seconds to convert.
            setup.Options.push_back({"Pace", "-vf realtime"});
        }
        return setup;
    }

    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir out_;
    bool slow_ = false;
    TJobListModel jobs_;
    // Declared after jobs_, which it is built on, and therefore destroyed before it.
    TScheduler scheduler_{jobs_, [this] { return Setup(); }};
    std::vector<bool> results_;
};

std::unique_ptr<QTemporaryDir> SchedulerEncoderTest::media_;

} // namespace

TEST_F(SchedulerEncoderTest, ThreeJobsOnTwoWorkersConvert) {
    std::vector<TJobHandle> added;
    for (int i = 0; i < 3; ++i) {
        added.push_back(Add("short.avi"));
    }
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle());
    // Exactly one entry: three jobs started together are one run with one result.
    EXPECT_EQ(results_, std::vector<bool>{false});
    for (TJobHandle job : added) {
        EXPECT_EQ(Status(job), TJobState::Done);
        EXPECT_EQ(jobs_.JobProgress(job), 100);
        EXPECT_TRUE(QFile::exists(jobs_.Record(job)->OutputFile));
    }
    // All three jobs read the same clip, so three files mean that none overwrote the output of
    // another.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(SchedulerEncoderTest, JobsOfAKeptTreeConvertIntoTheSameFoldersBelowTheOutputFolder) {
    // The output folder has none of the folders yet; the last comes from a hand-edited list and
    // names a folder beside the output folder that nobody else uses.
    const QString beside = QFileInfo(out_.path()).fileName() + "-beside";
    // The last case is refused as a relative folder and lands in the output folder itself, where
    // the first job also writes short.mp4, so one of the two gets the counter. The same happens to
    // the two jobs in a/b.
    const struct {
        QString Relative;
        const char* Written; // the output file below the output folder
    } cases[] = {{"", "short.mp4"},
                 {"a", "a/short.mp4"},
                 {"a/b", "a/b/short.mp4"},
                 {"a/b", "a/b/short - 1.mp4"},
                 {"../" + beside, "short - 1.mp4"}};
    std::vector<TJobHandle> added;
    for (const auto& c : cases) {
        added.push_back(Add("short.avi", c.Relative));
    }
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(results_, std::vector<bool>{false});
    // Two workers: which of two jobs with the same name got the counter is open.
    QStringList written;
    for (TJobHandle job : added) {
        EXPECT_EQ(Status(job), TJobState::Done);
        written << QDir(out_.path()).relativeFilePath(jobs_.Record(job)->OutputFile);
    }
    QStringList expected;
    for (const auto& c : cases) {
        expected << c.Written;
    }
    // Sorting both lists compares the set of files without tying a name to a job.
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected);
    for (const QString& file : expected) {
        EXPECT_GT(QFileInfo(out_.filePath(file)).size(), 0) << file.toStdString();
    }
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"a", "short - 1.mp4", "short.mp4"}));
    EXPECT_FALSE(QFileInfo::exists(out_.filePath("../" + beside))) << "nothing written outside";
}

TEST_F(SchedulerEncoderTest, AMissingInputFailsItsJobWithAReason) {
    const TJobHandle job = Add("missing.avi");
    // The run still starts; the missing file shows only as the failure of its job.
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(job), TJobState::Failed);
    const QString reason = jobs_.Record(job)->Error;
    EXPECT_FALSE(reason.isEmpty());
    // Both sides are trimmed, so line ends in the log or the reason do not matter.
    EXPECT_TRUE(jobs_.JobLog(job)->Text().trimmed().endsWith(reason.trimmed()))
        << "the reason closes the job's log";
    EXPECT_EQ(results_, std::vector<bool>{true});
}

TEST_F(SchedulerEncoderTest, APausedJobTerminatedEndsTerminatedAndLeavesNoFile) {
    slow_ = true;
    const TJobHandle job = Add("slow.avi");
    ASSERT_TRUE(scheduler_.ConvertAll());
    // Progress above zero proves that the encoder is at work, so Pause() meets a converting job.
    ASSERT_TRUE(WaitUntil([&] { return jobs_.JobProgress(job) > 0; }, 30000));
    scheduler_.Pause({job});
    // Follows at once, with no wait or resume between, so the job has to end from its paused
    // state.
    scheduler_.Terminate({job});
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(job), TJobState::Terminated);
    // Whether a terminated run reports a result is left open, but if it does, the termination must
    // not count as an error.
    EXPECT_TRUE(results_.empty() || results_ == std::vector<bool>{false});
    // The encoder had already begun, so a partly written output must be gone as well.
    EXPECT_TRUE(QDir(out_.path()).entryList(QDir::Files).isEmpty());
}
