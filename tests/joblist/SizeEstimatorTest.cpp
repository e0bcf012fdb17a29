#include "joblist/SizeEstimator.h"
#include "EventLoopWait.h"
#include "JobListTestUtil.h"
#include "ScriptedWorker.h"
#include "joblist/JobListModel.h"
#include "settings/Settings.h"

#include <QDir>
#include <QPointer>
#include <gtest/gtest.h>

#include <map>

namespace {

// A sampler the test drives: it records Start and Cancel and sends what the test tells it to.
class TScriptedSampler final : public TSizeSampler {
public:
    TScriptedSampler(QStringList& log, QString name) : m_log(log), m_name(std::move(name)) {}
    void Start() override { m_log << QStringLiteral("Start ") + m_name; }
    void Cancel() override { m_log << QStringLiteral("Cancel ") + m_name; }

private:
    QStringList& m_log;
    QString m_name;
};

using TBasis = TSizeEstimate::TBasis;

// Stands in for the engine's estimate: a constant-quality option needs samples, anything else is
// a megabyte a second.
TSizeEstimate FakeEstimate(const TVideoInfo& info, const std::vector<TStringWithValue>& options,
                           const TJobChoices& /*choices*/, const QString& /*extension*/) {
    for (const TStringWithValue& option : options) {
        if (option.Value.contains(QStringLiteral("-crf"))) {
            return {TBasis::Samples, 0};
        }
    }
    return {TBasis::Bitrate, info.DurationMSec * 1000};
}

class SizeEstimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetConverterThreads(1);
        scheduler_.SetWorkerFactory(workers_.Factory());
        estimator_.SetEstimateFunction(FakeEstimate);
        estimator_.SetQuietMs(0);
        estimator_.SetSamplerFactory([this](const TJobRequest& request) {
            auto sampler = std::make_unique<TScriptedSampler>(
                log_, request.InputFile.section('/', -1).section('.', 0, 0));
            samplers_[request.Job] = sampler.get();
            return sampler;
        });
    }

    // A job whose duration was read, named "<name>.avi".
    TJobHandle Add(const QString& name, qint64 durationMs = 10000) {
        auto record = MakeRecord(QStringLiteral("/clips/%1.avi").arg(name), "Ready");
        record->VideoInfo.DurationMSec = durationMs;
        return jobs_.AddRecordToList(std::move(record));
    }
    void UseOptions(const QString& video) {
        setup_->Options = {{QStringLiteral("Video"), video}};
        estimator_.SetupMayHaveChanged();
    }
    QString Cell(TJobHandle job) const {
        return jobs_.index(jobs_.RowOf(job), TreeListColEstimatedSize).data().toString();
    }
    // The live sampler of a job, or null.
    TScriptedSampler* Sampler(TJobHandle job) const {
        const auto found = samplers_.find(job);
        return found == samplers_.end() ? nullptr : found->second.data();
    }
    static void Settle() { ASSERT_TRUE(SettleEvents(4)); }

    // What the samplers were told; they may still be told at the estimator's end.
    QStringList log_;
    std::map<TJobHandle, QPointer<TScriptedSampler>> samplers_;
    TJobListModel jobs_{EnglishTexts()};
    TScriptedWorkers workers_;
    std::optional<TConversionSetup> setup_ =
        TConversionSetup{QStringLiteral("/out"), QStringLiteral(".mp4"), {}, {}};
    TScheduler scheduler_{jobs_, [this] { return setup_; }};
    TSizeEstimator estimator_{jobs_, scheduler_, [this] { return setup_; }};
};

} // namespace

TEST_F(SizeEstimatorTest, EstimatesFollowTheReadInformationAndTheSetup) {
    const TJobHandle read = Add("read", 12'300);
    auto record = MakeRecord(QStringLiteral("/clips/later.avi"), "Ready");
    const TJobHandle later = jobs_.AddRecordToList(std::move(record));
    EXPECT_EQ(jobs_.JobEstimate(read), (TSizeEstimate{TBasis::Bitrate, 12'300'000}));
    EXPECT_EQ(Cell(read), QStringLiteral("≈ 12.3 MB"));
    EXPECT_EQ(jobs_.JobEstimate(later).Basis, TBasis::Unknown) << "nothing read yet";

    TVideoInfo info;
    info.DurationMSec = 2000;
    jobs_.SetJobInfo(later, info, {});
    EXPECT_EQ(jobs_.JobEstimate(later).Bytes, 2'000'000);

    UseOptions(QStringLiteral("-c:v libx264 -crf 23"));
    EXPECT_EQ(jobs_.JobEstimate(read), (TSizeEstimate{TBasis::Samples, 0}));
    EXPECT_EQ(Cell(read), TJobListModel::SamplingText.toString()) << "samples still to come";

    // Without a setup nothing is known.
    setup_.reset();
    estimator_.SetupMayHaveChanged();
    EXPECT_EQ(jobs_.JobEstimate(read).Basis, TBasis::Unknown);
    EXPECT_EQ(Cell(read), QString());
}

TEST_F(SizeEstimatorTest, SamplesRunOneAtATimeAfterAQuietTimeAndAFailureIsNotRetried) {
    estimator_.SetQuietMs(50);
    UseOptions(QStringLiteral("-crf 23"));
    const TJobHandle first = Add("first");
    const TJobHandle second = Add("second");
    EXPECT_TRUE(log_.isEmpty()) << "nothing starts before the list has been quiet";
    ASSERT_TRUE(WaitUntil([this] { return !log_.isEmpty(); }));
    EXPECT_EQ(log_, QStringList{"Start first"});
    EXPECT_EQ(estimator_.SampledJob(), first);

    emit Sampler(first)->Estimated(4'560'000);
    EXPECT_EQ(jobs_.JobEstimate(first), (TSizeEstimate{TBasis::Samples, 4'560'000}));
    EXPECT_EQ(Cell(first), QStringLiteral("≈ 4.56 MB"));
    ASSERT_TRUE(WaitUntil([this] { return log_.size() == 2; }));
    EXPECT_EQ(log_.last(), "Start second");

    emit Sampler(second)->Failed(QStringLiteral("the encoder stopped"));
    EXPECT_EQ(jobs_.JobEstimate(second).Basis, TBasis::Unknown);
    EXPECT_EQ(Cell(second), QString());
    estimator_.SetQuietMs(0);
    // A change of the list that is not of its estimate.
    jobs_.SetJobStatus(first, TJobState::Failed);
    jobs_.SetJobStatus(first, TJobState::Ready);
    Settle();
    EXPECT_EQ(log_.size(), 2) << "a failed sample waits for a change";
    EXPECT_EQ(estimator_.SampledJob(), 0U);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(samplers_.at(first).isNull()) << "a sampler that ended is deleted";

    // Another setup is such a change: both are sampled again.
    UseOptions(QStringLiteral("-crf 30"));
    Settle();
    EXPECT_EQ(log_.mid(2), (QStringList{"Start first"}));
}

TEST_F(SizeEstimatorTest, ASampleIsCancelledWhenItsJobGoesOrTheOptionsChange) {
    UseOptions(QStringLiteral("-crf 23"));
    const TJobHandle first = Add("first");
    const TJobHandle second = Add("second");
    Settle();
    ASSERT_EQ(log_, QStringList{"Start first"});

    // New options: cancelled, and made again with them.
    UseOptions(QStringLiteral("-crf 20"));
    EXPECT_EQ(log_.mid(1), QStringList{"Cancel first"});
    Settle();
    EXPECT_EQ(log_.mid(2), QStringList{"Start first"});

    // The same options again change nothing.
    UseOptions(QStringLiteral("-crf 20"));
    setup_->OutputFolder = QStringLiteral("/elsewhere");
    estimator_.SetupMayHaveChanged();
    Settle();
    EXPECT_EQ(log_.size(), 3);

    // Removed: cancelled, the next job's turn.
    jobs_.RemoveSelected({jobs_.RowOf(first)}, {});
    EXPECT_EQ(log_.mid(3), QStringList{"Cancel first"});
    Settle();
    EXPECT_EQ(log_.mid(4), QStringList{"Start second"});

    // Started: cancelled at once, and nothing is sampled while the run goes on.
    ASSERT_TRUE(scheduler_.ConvertAll());
    EXPECT_EQ(log_.mid(5), QStringList{"Cancel second"});
    const TJobHandle third = Add("third");
    Settle();
    EXPECT_EQ(log_.size(), 6) << log_.join(", ").toStdString();
    EXPECT_EQ(Cell(third), TJobListModel::SamplingText.toString());

    // It joins the run when the first job ends, and a converted job is not sampled.
    workers_.Of(second)->Finish();
    Settle();
    ASSERT_NE(workers_.Of(third), nullptr);
    workers_.Of(third)->Finish();
    Settle();
    EXPECT_FALSE(scheduler_.Running());
    EXPECT_EQ(log_.size(), 6);
    EXPECT_EQ(Cell(third), QString());

    // Once the run is over, a job reset to be converted again is sampled.
    scheduler_.Reset({third});
    Settle();
    EXPECT_EQ(log_.mid(6), QStringList{"Start third"});
}

TEST_F(SizeEstimatorTest, TheSpaceARunNeedsIsComparedWithTheFreeSpace) {
    QStringList asked;
    std::optional<int64_t> free = 25'000'000;
    estimator_.SetFreeSpaceSource([&](const QString& folder) {
        asked << folder;
        return free;
    });
    const TJobHandle ten = Add("ten", 10'000);
    Add("twenty", 20'000);
    jobs_.AddRecordToList(MakeRecord(QStringLiteral("/clips/unknown.avi"), "Ready"));
    const TJobHandle done = Add("done", 100'000);
    jobs_.SetJobStatus(done, TJobState::Done);

    // 10 + 20 MB; the converted job and the unknown size count nothing.
    const auto shortage = estimator_.SpaceShortage();
    ASSERT_TRUE(shortage.has_value());
    EXPECT_EQ(shortage->Needed, 30'000'000);
    EXPECT_EQ(shortage->Free, 25'000'000);
    EXPECT_EQ(shortage->Folder, QStringLiteral("/out"));
    EXPECT_EQ(asked, QStringList{"/out"});

    jobs_.SetJobStatus(ten, TJobState::Done);
    EXPECT_FALSE(estimator_.SpaceShortage()) << "20 MB fit";
    jobs_.SetJobStatus(ten, TJobState::Ready);
    free.reset();
    EXPECT_FALSE(estimator_.SpaceShortage()) << "an unknown free space asks nothing";
    free = 0;
    setup_.reset();
    EXPECT_FALSE(estimator_.SpaceShortage()) << "no setup, no run";
}

TEST(FreeSpace, IsReadOnTheNearestFolderThatExists) {
    const QString home = QDir::homePath();
    const std::optional<int64_t> there = FreeBytesAt(home);
    ASSERT_TRUE(there.has_value());
    EXPECT_GT(*there, 0);
    EXPECT_TRUE(FreeBytesAt(home + QStringLiteral("/not/made/yet")).has_value());
    EXPECT_FALSE(FreeBytesAt(QString()).has_value());
}
