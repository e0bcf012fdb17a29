// The job worker with the real encoder on clips made at test time.

#include "engine/EncoderWorker.h"
#include "EventLoopWait.h"
#include "TestMedia.h"
#include "engine/VideoConverter.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");

// The realtime filter holds the encoder to the clip's own pace, so a job lasts as long as its clip
// and reports progress on the way.
const std::vector<TStringWithValue> kPaced{
    {"v", "-vf realtime"}, {"c", "-c:v mpeg4"}, {"e", ""}, {"a", "-c:a aac"}};

// States ('R', 'S', 'T', ...) of the encoder processes this test program has started.
QString EncoderStates() {
    QString states;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile file("/proc/" + entry + "/stat");
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString stat = QString::fromLocal8Bit(file.readAll());
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        const QStringList rest = stat.mid(close + 2).split(' ');
        if (stat.mid(open + 1, close - open - 1) == "ffmpeg" && rest.size() > 1 &&
            rest[1] == self) {
            states += rest[0];
        }
    }
    return states;
}

class EncoderWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(Clip(), 2.0));
        ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
    }
    static void TearDownTestSuite() { clips_.reset(); }
    static QString Clip() { return clips_->filePath("clip.avi"); }

    TJobRequest Request(const std::vector<TStringWithValue>& options) const {
        TJobRequest request;
        request.Job = 7;
        request.InputFile = Clip();
        request.OutputFolder = out_.path();
        request.OutputName = "clip";
        request.Extension = ".mp4";
        request.Options = options;
        request.Executable = kEncoder;
        return request;
    }

    // A worker made and watched the way the scheduler makes and watches one.
    std::unique_ptr<TJobWorker> Make(TJobRequest request, const TJobChoices& choices = {}) {
        ended_ = false;
        events_.clear();
        percents_.clear();
        commands_.clear();
        log_.clear();
        errors_.clear();
        converted_.clear();
        writing_.clear();
        request.Choices = choices;
        auto worker = MakeEncoderWorker(request);
        QObject::connect(worker.get(), &TJobWorker::Writing, &context_,
                         [this](const QString& file) { writing_ = file; });
        QObject::connect(worker.get(), &TJobWorker::ProgressChanged, &context_, [this](int p) {
            percents_.push_back(p);
            Note("progress");
        });
        QObject::connect(worker.get(), &TJobWorker::LogCommand, &context_,
                         [this](const QString&, const QStringList& arguments) {
                             commands_.push_back(arguments);
                             Note("command");
                         });
        QObject::connect(worker.get(), &TJobWorker::LogText, &context_,
                         [this](const QString& text) { log_ += text; });
        QObject::connect(worker.get(), &TJobWorker::StepDone, &context_,
                         [this](int step) { Note(QStringLiteral("step%1").arg(step)); });
        QObject::connect(worker.get(), &TJobWorker::Converted, &context_,
                         [this](const QString& file) {
                             converted_ = file;
                             Note("converted");
                         });
        QObject::connect(worker.get(), &TJobWorker::Failed, &context_,
                         [this](const QString& reason) {
                             errors_ << reason;
                             Note("failed");
                         });
        QObject::connect(worker.get(), &TJobWorker::Ended, &context_, [this] {
            Note("ended");
            ended_ = true;
        });
        return worker;
    }

    void Note(const QString& event) {
        if (events_.isEmpty() || events_.back() != event) {
            events_ << event;
        }
    }
    bool WaitForEnd(int timeoutMs = 30000) {
        return WaitUntil([this] { return ended_; }, timeoutMs);
    }
    bool WaitForProgress(int above = 0) {
        return WaitUntil([this, above] { return !percents_.empty() && percents_.back() > above; });
    }
    QStringList OutputFiles() const { return QDir(out_.path()).entryList(QDir::Files); }

    static std::unique_ptr<QTemporaryDir> clips_;
    QTemporaryDir out_;
    QObject context_;
    bool ended_ = false;
    QStringList events_; // in order, repeats folded
    std::vector<int> percents_;
    std::vector<QStringList> commands_;
    QString log_;
    QStringList errors_;
    QString converted_;
    QString writing_;
};

std::unique_ptr<QTemporaryDir> EncoderWorkerTest::clips_;

void ExpectRising(const std::vector<int>& values) {
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_GT(values[i], values[i - 1]) << "at " << i;
    }
}

} // namespace

TEST_F(EncoderWorkerTest, UnknownInputIsConvertedWithRisingProgressItsDurationAndItsLog) {
    auto worker = Make(Request(kPaced));
    // The owner may delete the worker when it has ended.
    QObject::connect(worker.get(), &TJobWorker::Ended, &context_, [&worker] { worker.reset(); });
    std::vector<TVideoInfo> infos;
    QObject::connect(worker.get(), &TJobWorker::InfoRead, &context_,
                     [this, &infos](const TVideoInfo& info) {
                         infos.push_back(info);
                         Note("info");
                     });
    ASSERT_TRUE(worker->SetPriority(-1)); // the start level, given before Start
    worker->Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(worker, nullptr);

    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    // No query of its own: the conversion's header tells the input's duration, before the first
    // progress it is the whole of.
    ASSERT_EQ(commands_.size(), 1U);
    EXPECT_EQ(commands_[0].mid(0, 9), (QStringList{"-i", Clip(), "-y", "-hide_banner", "-v",
                                                   "level+info", "-stats", "-vf", "realtime"}));
    EXPECT_EQ(events_.mid(0, 3), (QStringList{"command", "info", "progress"}));
    ASSERT_EQ(infos.size(), 1U);
    EXPECT_NEAR(infos[0].DurationMSec, 2000, 100);
    EXPECT_TRUE(infos[0].VideoCodec.startsWith("mpeg4")) << infos[0].VideoCodec.toStdString();
    EXPECT_EQ(events_.mid(events_.size() - 3), (QStringList{"progress", "converted", "ended"}));
    ASSERT_GE(percents_.size(), 3U); // a paced two-second job reports on the way
    ExpectRising(percents_);
    EXPECT_EQ(percents_.back(), 100);
    // The encoder's lines with their levels are in the log: the input's header, the statistics.
    EXPECT_TRUE(log_.contains("[info]   Duration: 00:00:02")) << log_.toStdString();
    EXPECT_TRUE(log_.contains("time=00:00:01")) << log_.toStdString();
    EXPECT_EQ(converted_, out_.filePath("clip.mp4"));
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"});
}

TEST_F(EncoderWorkerTest, UnknownInputWhoseStreamsDecideIsQueriedFirst) {
    auto worker = Make(Request(kPaced), {.CopyStreams = true});
    worker->Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    ASSERT_EQ(commands_.size(), 2U);
    EXPECT_EQ(commands_[0], (QStringList{"-i", Clip()}));
    // The query's whole output is in the log.
    EXPECT_TRUE(log_.contains("\n  Duration: 00:00:02")) << log_.toStdString();
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"});
}

TEST_F(EncoderWorkerTest, FailedStepGivesItsReasonAndLeavesNothing) {
    struct Case {
        QString executable;
        std::vector<TStringWithValue> options;
        QString error;
    };
    const Case cases[] = {
        {kEncoder,
         {{"c", "-c:v no_such_encoder"}},
         "Encoding failed\r\nUnknown encoder 'no_such_encoder'\r\n"},
        {"/nonexistent/ffmpeg",
         {},
         "Encoding failed\r\nThe encoder /nonexistent/ffmpeg is missing.\r\nError creating process "
         ": 2"},
    };
    for (const Case& c : cases) {
        TJobRequest request = Request(c.options);
        request.Executable = c.executable;
        auto worker = Make(request);
        worker->Start();
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(errors_, QStringList{c.error});
        EXPECT_EQ(events_.back(), "ended");
        EXPECT_FALSE(events_.contains("converted"));
        EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join('|').toStdString();
    }
}

TEST_F(EncoderWorkerTest, PausedJobStandsStillAndResumesWhereItStopped) {
    auto worker = Make(Request(kPaced));
    worker->Start();
    ASSERT_TRUE(WaitForProgress());
    worker->Pause();
    ASSERT_TRUE(WaitUntil([] { return EncoderStates() == "T"; }, 5000)); // the encoder is stopped
    // Nothing more comes from a stopped encoder: what was queued settles and stays.
    ASSERT_TRUE(SettleEvents());
    const size_t reported = percents_.size();
    const int before = percents_.back();
    EXPECT_LT(before, 100);
    EXPECT_FALSE(ended_);

    worker->Resume();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_GT(percents_.size(), reported);
    ExpectRising(percents_);
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_TRUE(events_.contains("converted"));
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"});
}

TEST_F(EncoderWorkerTest, PauseBeforeAStepHoldsItUntilResume) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer of this compiler loses the locks the UI thread takes on the worker's
    // mutexes before the worker's thread exists, and then reports accesses made under the same
    // lock on both sides as races.
    GTEST_SKIP() << "the thread sanitizer misreads locks taken before the worker's thread exists";
#endif
    auto worker = Make(Request(kPaced));
    worker->Pause();
    worker->Start();
    ASSERT_TRUE(SettleEvents());
    EXPECT_TRUE(commands_.empty());
    EXPECT_TRUE(EncoderStates().isEmpty());
    worker->Resume();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(events_.contains("converted"));
}

TEST_F(EncoderWorkerTest, TerminatedJobEndsWithoutReportOrFiles) {
    for (const bool whilePaused : {false, true}) {
        auto worker = Make(Request(kPaced));
        worker->Start();
        ASSERT_TRUE(WaitForProgress());
        if (whilePaused) {
            worker->Pause();
        }
        worker->Terminate();
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(errors_.isEmpty());
        EXPECT_FALSE(events_.contains("converted"));
        EXPECT_EQ(events_.back(), "ended");
        EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join('|').toStdString();
        EXPECT_TRUE(EncoderStates().isEmpty());
    }
}

TEST_F(EncoderWorkerTest, TwoPassesWeighTheirProgressAndAFailedSecondRemovesTheFirstsFiles) {
    // Whole: the first pass ends at half the job, the second writes the output. The input's
    // information is known, so no query comes first.
    TJobRequest request = Request(kPaced);
    request.ReadInfo = TReadMediaInfo{};
    request.ReadInfo->Stamp = FileStampOf(Clip());
    request.ReadInfo->Info.DurationMSec = 2000;
    auto worker = Make(request, {.TwoPass = true});
    worker->Start();
    ASSERT_TRUE(WaitUntil([this] { return events_.contains("step0"); }));
    // The statistics of the first pass wait for the second.
    EXPECT_EQ(OutputFiles().filter(".pass-0.log").size(), 1)
        << OutputFiles().join('|').toStdString();
    // Every file the job has written so far is one of those its unfinished output names, so a
    // later start can remove them after a crash.
    const QStringList unfinished = UnfinishedFilesOf(writing_);
    for (const QString& name : OutputFiles()) {
        EXPECT_TRUE(unfinished.contains(out_.filePath(name))) << name.toStdString();
    }
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    ASSERT_EQ(commands_.size(), 2U);
    EXPECT_TRUE(commands_[0].contains("-pass") && commands_[1].contains("-pass"));
    ExpectRising(percents_);
    // Both halves report on the way: some below and some above one half.
    EXPECT_TRUE(std::any_of(percents_.begin(), percents_.end(), [](int p) { return p < 50; }));
    EXPECT_TRUE(
        std::any_of(percents_.begin(), percents_.end(), [](int p) { return p > 50 && p < 100; }));
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"});

    // A second pass that fails fails the job, and the first pass's files go too. (The first pass
    // writes no sound, so only the second meets the unknown audio encoder.)
    ASSERT_TRUE(QFile::remove(out_.filePath("clip.mp4")));
    request.Options = {{"c", "-c:v mpeg4"}, {"a", "-c:a no_such_encoder"}};
    worker = Make(request, {.TwoPass = true});
    worker->Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(events_.contains("step0"));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains("no_such_encoder")) << errors_[0].toStdString();
    EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join('|').toStdString();
}

TEST_F(EncoderWorkerTest, DeletingARunningWorkerStopsItsJobQuietly) {
    for (const bool whilePaused : {false, true}) {
        auto worker = Make(Request(kPaced));
        worker->Start();
        ASSERT_TRUE(WaitForProgress());
        if (whilePaused) {
            worker->Pause(); // a held thread must not keep its owner waiting
        }
        worker.reset();
        EXPECT_TRUE(EncoderStates().isEmpty());
        ASSERT_TRUE(SettleEvents());
        EXPECT_FALSE(ended_); // nobody is told about a worker that is gone
        EXPECT_FALSE(events_.contains("converted"));
        EXPECT_TRUE(errors_.isEmpty());
        EXPECT_TRUE(OutputFiles().isEmpty());
    }
}

TEST_F(EncoderWorkerTest, AnOutputOverItsTargetIsEncodedAgainAtACorrectedRate) {
    // Noise fills whatever rate the encoder is given, so the first run, aimed 15 % over the
    // target, ends over it.
    const QString noisy = clips_->filePath("noisy.mkv");
    ASSERT_TRUE(testmedia::RunFfmpeg({"-y", "-f", "lavfi", "-i",
                                      "testsrc2=s=320x240:r=25:d=3,noise=alls=30:allf=t", "-f",
                                      "lavfi", "-i", "sine=d=3:sample_rate=48000", "-ac", "2",
                                      "-c:v", "mpeg4", "-q:v", "3", "-c:a", "aac", noisy}));
    TJobRequest request = Request({{"v", "-c:v libx264 -preset ultrafast"}, {"a", "-c:a aac"}});
    request.InputFile = noisy;
    constexpr int64_t kTarget = 250'000;
    auto worker = Make(request, {.TargetBytes = kTarget, .TargetAim = 1.15});
    worker->Start();
    ASSERT_TRUE(WaitForEnd(120000));
    ASSERT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    // The query, both passes, and the second pass once more at a lower rate.
    ASSERT_GE(commands_.size(), 4U) << log_.toStdString();
    EXPECT_EQ(commands_[0], (QStringList{"-i", noisy}));
    const auto rateOf = [](const QStringList& arguments) {
        return arguments.value(arguments.indexOf("-b:v") + 1).toLongLong();
    };
    EXPECT_EQ(rateOf(commands_[1]), rateOf(commands_[2]));
    EXPECT_LT(rateOf(commands_[3]), rateOf(commands_[2]));
    EXPECT_TRUE(commands_[3].contains("2") && commands_[3].contains("-pass"));
    EXPECT_TRUE(log_.contains("over the target: run again")) << log_.toStdString();
    const int64_t size = QFileInfo(out_.filePath("clip.mp4")).size();
    EXPECT_LE(size, kTarget);
    EXPECT_GE(size, kTarget * 95 / 100) << log_.toStdString();
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"});
    // One bar over all runs: it may step back for a run of its own, never past the end.
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_LE(*std::max_element(percents_.begin(), percents_.end()), 100);
}

TEST_F(EncoderWorkerTest, ATargetThatCannotBeMetFailsBeforeAnythingIsEncoded) {
    auto worker = Make(Request({{"v", "-c:v libx264"}, {"a", "-c:a aac -b:a 128k"}}),
                       {.TargetBytes = 20'000});
    worker->Start();
    ASSERT_TRUE(WaitForEnd());
    // Only the media query ran.
    ASSERT_EQ(commands_.size(), 1U);
    EXPECT_EQ(commands_[0], (QStringList{"-i", Clip()}));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith("Encoding failed\r\nThe output cannot fit into 20.0 KB: "))
        << errors_[0].toStdString();
    EXPECT_TRUE(errors_[0].contains("the smallest size that would work is"))
        << errors_[0].toStdString();
    EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join('|').toStdString();
}
