/*
 * Runs TConverterThread with the real ffmpeg on a short generated clip and checks which callbacks
 * arrive, in what order, and what is left on disk. Make builds a worker whose handlers record
 * statuses, percentages and events in the fixture; a test then drives the worker and waits until
 * ended_ is set or another condition holds. The state of the encoder process itself is read from
 * /proc, which shows whether it is stopped or gone. ProgressPercent is tested apart from this,
 * with plain numbers.
 */
#include "engine/ConverterThread.h"
#include "EventLoopWait.h"
#include "TestMedia.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");
// An arbitrary handle; OnProgress checks that the worker hands it back unchanged.
constexpr TJobHandle kNode = 42;

// The realtime filter holds the encoder to the clip's own pace, so a job lasts as long as its clip
// and reports progress on the way.
const QStringList kPaced{"-vf realtime", "-c:v mpeg4", "", "-c:a aac"};

// States ('R', 'S', 'T', ...) of the encoder processes this test program has started.
QString EncoderStates() {
    QString states;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile file("/proc/" + entry + "/stat");
        // Fails for directories without a stat file and for processes that ended after the listing
        // was made.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString stat = QString::fromLocal8Bit(file.readAll());
        const qsizetype open = stat.indexOf('(');
        // The name in parentheses may itself contain spaces or parentheses, so its end is searched
        // from the back. In "812 (ffmpeg) T 800 ..." open is 4 and close is 11; the rest starts at
        // 13 with the state T and then the parent's id 800.
        const qsizetype close = stat.lastIndexOf(')');
        // The listing includes ".", which leads to /proc/stat, a file without parentheses that is
        // dropped here.
        if (open < 0 || close < open) {
            continue;
        }
        const QStringList rest = stat.mid(close + 2).split(' ');
        // Only direct children count, so encoders started by other programs do not disturb the
        // tests. A child that has ended but has not been waited for is still listed, so an empty
        // result also means that it was reaped.
        if (stat.mid(open + 1, close - open - 1) == "ffmpeg" && rest.size() > 1 &&
            rest[1] == self) {
            states += rest[0];
        }
    }
    return states;
}

class ConverterThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(Clip(), 2.0));
        // The failure test compares error texts word for word, so the language has to be fixed.
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
    }
    static void TearDownTestSuite() { clips_.reset(); }
    static QString Clip() { return clips_->filePath("clip.avi"); }

    // Workers are counted for the whole program, so the tests compare against the count found at
    // the start.
    void SetUp() override { baseline_ = ActiveWorkerCount(); }
    // Posted progress calls refer to this fixture; none may outlive it.
    void TearDown() override { QCoreApplication::sendPostedEvents(); }

    // A worker set up the way the scheduler sets one up, recording what it reports.
    std::unique_ptr<TConverterThread> Make(const QString& input, const QStringList& options) {
        auto worker = std::make_unique<TConverterThread>();
        worker->Node = kNode;
        worker->InputFile = input;
        worker->OutputName = "clip";
        worker->OutputFolder = out_.path();
        for (const QString& option : options) {
            worker->AddParam("option", option);
        }
        worker->Extension = ".mp4";
        worker->Executable = kEncoder;
        worker->OnStatus = [this](TConverterThread&, TWorkerState state, const QString& error) {
            static const QStringList kNames{"Converting", "Paused", "Terminating", "Failed"};
            // The names follow the numeric order of TWorkerState; a value beyond the list gives an
            // empty string.
            statuses_ << kNames.value(static_cast<int>(state));
            events_ << "status";
            if (!error.isEmpty()) {
                errors_ << error;
            }
        };
        worker->OnProgress = [this](TJobHandle node, int percent) {
            EXPECT_EQ(node, kNode);
            percents_.push_back(percent);
            events_ << "progress";
        };
        worker->OnConverted = [this](TConverterThread& sender) {
            events_ << "converted";
            // Read while the worker certainly exists, because a test may delete it in its end
            // handler.
            converted_ = sender.GetOutputFile();
            priority_ = sender.GetPriority();
        };
        worker->OnEnded = [this](TConverterThread&) {
            events_ << "ended";
            // Taken inside the handler to show that the count is already lowered when the owner
            // hears of the end.
            countAtEnd_ = ActiveWorkerCount();
            ended_ = true;
        };
        return worker;
    }

    bool WaitForEnd(int timeoutMs = 30000) {
        return WaitUntil([this] { return ended_; }, timeoutMs);
    }
    // A first percentage proves that the encoder is really at work, which the pause, abort and
    // delete tests need before they interfere.
    bool WaitForProgress() {
        return WaitUntil([this] { return !percents_.empty(); });
    }
    QStringList OutputFiles() const { return QDir(out_.path()).entryList(QDir::Files); }

    static std::unique_ptr<QTemporaryDir> clips_;
    QTemporaryDir out_;
    int baseline_ = 0;
    QStringList events_;
    QStringList statuses_;
    QStringList errors_;
    std::vector<int> percents_;
    QString converted_;
    // This and the -1 below are values no test expects, so a handler that was never called shows
    // up.
    int priority_ = INT_MIN;
    int countAtEnd_ = -1;
    bool ended_ = false;
};

std::unique_ptr<QTemporaryDir> ConverterThreadTest::clips_;

// Strict, so a percentage reported twice in a row fails as well.
void ExpectStrictlyRising(const std::vector<int>& values) {
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_GT(values[i], values[i - 1]) << "at " << i;
    }
}

} // namespace

TEST(ProgressPercent, RoundsHalvesToEvenWithoutOverflow) {
    struct Case {
        int position;
        int duration;
        int percent;
    };
    // Halves go to the even neighbour, so 12.5 becomes 12 but 37.5 becomes 38. At 21'700'000 a
    // 32-bit position * 100 would overflow, as 2'170'000'000 exceeds 2'147'483'647. Values above
    // 100 are kept up to 255: the last case works out at about 9942 percent.
    const Case cases[] = {
        {0, 1000, 0},
        {500, 1000, 50},
        {1, 8, 12},    // 12.5
        {3, 8, 38},    // 37.5
        {5, 1000, 0},  // 0.5
        {15, 1000, 2}, // 1.5
        {25, 1000, 2}, // 2.5
        {1000, 1000, 100},
        {1100, 1000, 110}, // beyond the known duration
        {-5, 1000, 0},
        {21'700'000, 43'200'000, 50},  // beyond 6 hours of a 12-hour input
        {25'000'000, 25'000'001, 100}, // 99.999996
        {INT_MAX, INT_MAX, 100},       // the 32-bit limit
        {INT_MAX - 1, INT_MAX, 100},   // 99.99999995
        {1'073'741'823, INT_MAX, 50},  // 49.99999995
        {INT_MAX, 21'600'000, 255},    // far beyond: the most an 8-bit value holds
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPercent(c.position, c.duration), c.percent)
            << c.position << " of " << c.duration;
    }
    // Without a positive duration there is no percentage at all, which is different from 0.
    EXPECT_FALSE(ProgressPercent(500, 0).has_value());
    EXPECT_FALSE(ProgressPercent(500, -1).has_value());
}

TEST_F(ConverterThreadTest, SuccessfulJobReportsProgressThenConvertedThenItsEnd) {
    auto worker = Make(Clip(), kPaced);
    EXPECT_EQ(ActiveWorkerCount(), baseline_ + 1); // counted from its creation
    // The owner may delete the worker in its end handler.
    worker->OnEnded = [this, &worker](TConverterThread&) {
        events_ << "ended";
        countAtEnd_ = ActiveWorkerCount();
        ended_ = true;
        // Has to stay the last statement: it destroys the worker together with its handler, so the
        // captures may be gone afterwards.
        worker.reset();
    };
    ASSERT_TRUE(worker->SetPriority(-1)); // the start level, given before Resume
    worker->Resume();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(worker, nullptr);

    // A start reports Converting twice, and success has no status of its own; OnConverted tells of
    // it.
    EXPECT_EQ(statuses_, (QStringList{"Converting", "Converting"}));
    EXPECT_TRUE(errors_.isEmpty());
    ASSERT_GE(percents_.size(), 2U); // a paced two-second job reports on the way
    ExpectStrictlyRising(percents_);
    EXPECT_EQ(percents_.back(), 100);
    // Every percentage arrives before OnConverted, and the end comes last with the count lowered.
    EXPECT_EQ(events_.lastIndexOf("progress"), events_.indexOf("converted") - 1);
    EXPECT_EQ(events_.count("converted"), 1);
    EXPECT_EQ(events_.back(), "ended");
    EXPECT_EQ(countAtEnd_, baseline_);
    EXPECT_EQ(priority_, -1);
    EXPECT_EQ(converted_, out_.filePath("clip.mp4"));
    // The finished file is the only one in the folder, so no working files stay behind.
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"});
}

TEST_F(ConverterThreadTest, ALevelSetRightAfterTheStartIsKept) {
    // The common level is the owner's to give; the worker's thread never applies it.
    const int saved = ConverterPriority();
    // Differs from the -1 given below, so the level seen at the end tells which of the two took
    // effect.
    SetConverterPriority(-2);
    auto worker = Make(Clip(), kPaced);
    worker->Resume();
    const bool accepted = worker->SetPriority(-1);
    const bool ended = WaitForEnd();
    // Restored before the assertions, because a failed ASSERT leaves the test at once and the
    // later tests would inherit -2.
    SetConverterPriority(saved);
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(ended);
    EXPECT_EQ(statuses_, (QStringList{"Converting", "Converting"}));
    EXPECT_EQ(priority_, -1);
}

TEST_F(ConverterThreadTest, UnknownDurationPostsOnlyTheFinalHundred) {
    // A bare MJPEG stream has no container to state its length, so no percentage can be worked out
    // on the way. It has no sound either, hence the shorter option list.
    const QString input = clips_->filePath("clip.mjpeg");
    ASSERT_TRUE(
        testmedia::RunFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                              "-f", "mjpeg", input}));
    auto worker = Make(input, {"-vf realtime", "-c:v mpeg4"});
    worker->Resume();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(percents_, std::vector<int>{100});
    EXPECT_EQ(events_.count("converted"), 1);
}

TEST_F(ConverterThreadTest, FailedJobReportsFailureWithItsErrorText) {
    struct Case {
        QString executable;
        QStringList options;
        QString error;
    };
    const Case cases[] = {
        // The encoder's last line, and no exception.
        {kEncoder,
         {"-c:v no_such_encoder"},
         "Encoding failed\r\nUnknown encoder 'no_such_encoder'\r\n"},
        // The reason in words, and the exception's message.
        {"/nonexistent/ffmpeg",
         {},
         "Encoding failed\r\nThe encoder /nonexistent/ffmpeg is missing.\r\nError creating process "
         ": 2"},
    };
    for (const Case& c : cases) {
        // The cases share one fixture; without clearing, the records of the first job would mix
        // with the second, and a stale ended_ would end the wait at once.
        events_.clear();
        statuses_.clear();
        errors_.clear();
        ended_ = false;
        auto worker = Make(Clip(), c.options);
        worker->Executable = c.executable;
        worker->Resume();
        ASSERT_TRUE(WaitForEnd());
        // The heading and its details arrive as one text in a single status call.
        EXPECT_EQ(errors_, QStringList{c.error});
        EXPECT_EQ(statuses_, (QStringList{"Converting", "Converting", "Failed"}));
        EXPECT_EQ(events_.back(), "ended");
        EXPECT_FALSE(events_.contains("converted"));
        // Tells a failure from an abort, which sets this flag.
        EXPECT_FALSE(worker->Terminating);
        EXPECT_EQ(countAtEnd_, baseline_);
    }
}

TEST_F(ConverterThreadTest, PausedJobStandsStillAndResumesWhereItStopped) {
    auto worker = Make(Clip(), kPaced);
    worker->Resume();
    ASSERT_TRUE(WaitForProgress());
    worker->Pause();
    EXPECT_TRUE(worker->Paused());
    // Polled, because stopping a process takes effect a moment after the request. A single T also
    // means that no other encoder is running.
    ASSERT_TRUE(WaitUntil([] { return EncoderStates() == "T"; }, 5000)); // the encoder is stopped

    // The same clip converted from the start, begun now, takes longer than what the paused job had
    // left: when it has ended, the paused job would have ended too had it gone on.
    QTemporaryDir otherOut;
    bool otherEnded = false;
    auto other = Make(Clip(), kPaced);
    // Both jobs name their output clip.mp4, so the second needs its own folder. Its handlers are
    // replaced to keep its reports out of the fixture's records.
    other->OutputFolder = otherOut.path();
    other->OnStatus = [](TConverterThread&, TWorkerState, const QString&) {};
    other->OnProgress = [](TJobHandle, int) {};
    other->OnConverted = [](TConverterThread&) {};
    other->OnEnded = [&otherEnded](TConverterThread&) { otherEnded = true; };
    other->Resume();
    ASSERT_TRUE(WaitUntil([&otherEnded] { return otherEnded; }));
    // The second worker goes before the states are read again, since any encoder of its own would
    // add another letter to the string.
    other.reset();
    EXPECT_FALSE(ended_);
    EXPECT_EQ(events_.count("converted"), 0);
    EXPECT_TRUE(WaitUntil([] { return EncoderStates() == "T"; }, 5000));
    // The number reported so far is also the index of the first percentage after the resume: with
    // 5 recorded, percents_[5] is the next one. It has to exceed the last one before the pause,
    // which a job begun again from zero would not do.
    const size_t reported = percents_.size();
    const int before = percents_.back();
    EXPECT_LT(before, 100);

    worker->Resume();
    EXPECT_FALSE(worker->Paused());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(statuses_, (QStringList{"Converting", "Converting", "Paused", "Converting"}));
    ASSERT_GT(percents_.size(), reported);
    EXPECT_GT(percents_[reported], before);
    ExpectStrictlyRising(percents_);
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_EQ(events_.count("converted"), 1);
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"});
}

TEST_F(ConverterThreadTest, AbortedJobEndsWithoutErrorOrOutput) {
    // The second round aborts a job whose encoder is stopped, which must come to its end just like
    // a running one.
    for (const bool whilePaused : {false, true}) {
        events_.clear();
        statuses_.clear();
        percents_.clear();
        ended_ = false;
        auto worker = Make(Clip(), kPaced);
        worker->Resume();
        ASSERT_TRUE(WaitForProgress());
        QStringList expected{"Converting", "Converting"};
        if (whilePaused) {
            worker->Pause();
            expected << "Paused";
        }
        worker->Abort();
        expected << "Terminating";
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(worker->Terminating);
        EXPECT_EQ(statuses_, expected);
        // An abort is the owner's wish, so it gives neither an error text nor the status Failed.
        EXPECT_TRUE(errors_.isEmpty());
        EXPECT_FALSE(events_.contains("converted"));
        EXPECT_EQ(events_.back(), "ended");
        EXPECT_EQ(countAtEnd_, baseline_);
        EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join('|').toStdString();
        // Checked without waiting: once OnEnded has arrived, the encoder must already be gone.
        EXPECT_TRUE(EncoderStates().isEmpty());
    }
}

TEST_F(ConverterThreadTest, AbortDuringTheInformationQueryNeverStartsTheEncoder) {
    // An encoder whose information query hangs, and which notes every run.
    const QTemporaryDir bin;
    const QString script = bin.filePath("slow-ffmpeg");
    const QString log = bin.filePath("runs.log");
    {
        // The inner scope closes the file, which writes out its buffered text before the script is
        // run.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The arguments are padded with spaces so that " -y " matches at either end too. A run
        // with -y is noted as encode and passed to the real encoder; any other is noted as query
        // and sleeps. With exec the shell is replaced, so ending the process ends the sleep
        // itself.
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "case \" $* \" in\n"
                                  "  *\" -y \"*) echo encode >> '%1'; exec '%2' \"$@\" ;;\n"
                                  "  *) echo query >> '%1'; exec sleep 30 ;;\n"
                                  "esac\n")
                       .arg(log, kEncoder)
                       .toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Gives an empty string while the log does not exist yet, so it can be polled from the start.
    const auto runs = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };

    auto worker = Make(Clip(), kPaced);
    worker->Executable = script;
    worker->Resume();
    // Aborting only once the query is noted makes sure that the abort falls inside it and not
    // before the start.
    ASSERT_TRUE(WaitUntil([&] { return runs() == "query\n"; }, 10000));
    worker->Abort();
    ASSERT_TRUE(WaitForEnd(10000)); // long before the query would end by itself
    EXPECT_EQ(runs(), "query\n");
    EXPECT_EQ(statuses_, (QStringList{"Converting", "Converting", "Terminating"}));
    EXPECT_TRUE(errors_.isEmpty());
    EXPECT_FALSE(events_.contains("converted"));
    EXPECT_TRUE(worker->Terminating);
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(ConverterThreadTest, DeletingARunningWorkerStopsItsJob) {
    auto worker = Make(Clip(), kPaced);
    worker->Resume();
    ASSERT_TRUE(WaitForProgress());
    worker->Pause(); // a held thread must not keep its owner waiting
    worker.reset();
    // Checked straight after the deletion, so the count must be lowered by the time the destructor
    // returns.
    EXPECT_EQ(ActiveWorkerCount(), baseline_);
    // No end is reported for a deleted worker, so the encoder's disappearance is polled instead.
    EXPECT_TRUE(WaitUntil([] { return EncoderStates().isEmpty(); }, 5000));
    // Its thread has ended: whatever it posted is in the queue now.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ended_); // nobody is told about a worker that is gone
    EXPECT_FALSE(events_.contains("converted"));
    EXPECT_TRUE(OutputFiles().isEmpty());
}
