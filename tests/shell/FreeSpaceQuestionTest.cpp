/*
 * Drives the Convert all action of a real window and checks the question that comes before a run
 * whose outputs would not fit on the disk. SetUp replaces four collaborators of the converter
 * frame: the workers, the size estimate, the free space and the setup. A test adds jobs by
 * duration, queues an answer in dialogs_ and calls Convert; the outcome is read from the boxes
 * shown, the folders asked about and the number of workers made. An answer has to be queued before
 * Convert, because the question is settled while the action runs.
 */
#include "shell/ConverterFrame.h"
#include "shell/MainForm.h"

#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "ScriptedDialogs.h"
#include "ScriptedWorker.h"

#include "catalogue/ProductInfo.h"
#include "joblist/JobListModel.h"
#include "joblist/SizeEstimator.h"
#include "settings/Registry.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The window's Convert all on scripted workers, with estimates of a gigabyte per second of input
// and a free space the test chooses.
class FreeSpaceQuestionTest : public ::testing::Test {
protected:
    // A fatal failure in here skips the test body, but TearDown still runs.
    void SetUp() override {
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        // The product information names the settings' place.
        InitProductInfo();
        form_ = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
        form_->show();
        ASSERT_TRUE(WaitUntil([this] { return form_->Activated(); }))
            << dialogs_.Texts().join('\n').toStdString();
        // The tests count boxes from the start, so one left over from opening the window would
        // falsify them.
        ASSERT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
        TConverterFrame& frame = form_->Frame();
        frame.Scheduler().SetWorkerFactory(workers_.Factory());
        frame.Estimates().SetEstimateFunction([](const TVideoInfo& info,
                                                 const std::vector<TStringWithValue>&,
                                                 const TJobChoices&, const QString&) {
            // A millisecond counts as 1,000,000 bytes, so 6,000 ms gives 6,000,000,000 bytes,
            // shown as 6.00 GB.
            return TSizeEstimate{TSizeEstimate::TBasis::Bitrate, info.DurationMSec * 1'000'000};
        });
        // free_ is read when the question is due, not here, so a test can still change it after
        // SetUp.
        frame.Estimates().SetFreeSpaceSource([this](const QString& folder) {
            asked_ << folder;
            return free_;
        });
        frame.SetSetupSource([this]() -> std::optional<TConversionSetup> {
            return TConversionSetup{out(), ".avi", {{"Video", "-c:v mpeg4 -b:v 1M"}}, {}};
        });
    }
    void TearDown() override {
        form_->Frame().TerminateAllQuiet();
        // free_ and asked_ are declared after form_ and would be destroyed before it. Dropping the
        // window here keeps them alive for as long as the callbacks that use them.
        form_.reset();
        Registry().SetFilePath(home_.filePath("unused.reg"));
    }

    QString out() const { return home_.filePath("out"); }
    TJobListModel& jobs() { return form_->Frame().Jobs(); }
    void Add(const QString& name, qint64 durationMs) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = home_.filePath(name);
        record->VideoInfo.DurationMSec = durationMs;
        record->Status = jobs().StatusText(TJobState::Ready);
        jobs().AddRecordToList(std::move(record));
    }
    void Convert() {
        auto* action = form_->Frame().findChild<QAction*>(QStringLiteral("actConvertAll"));
        ASSERT_NE(action, nullptr);
        // The enabled state has to catch up with the jobs just added. The assertion below keeps a
        // disabled action from passing for a start that asked nothing.
        form_->Frame().UpdateActions();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }

    // Comes first because the two environment values below are built from its path.
    QTemporaryDir home_;
    const ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    TScriptedDialogs dialogs_;
    TScriptedWorkers workers_;
    std::unique_ptr<TQuorellMainForm> form_;
    // 4.1 GB lies between the 4.0 GB of the fitting case and the 12.3 GB of the other.
    std::optional<int64_t> free_ = 4'100'000'000;
    QStringList asked_;
};

} // namespace

TEST_F(FreeSpaceQuestionTest, NoStartsNothingYesConverts) {
    Add("first.avi", 6'000);
    Add("second.avi", 6'300);
    EXPECT_EQ(jobs().index(0, TreeListColEstimatedSize).data().toString(), "≈ 6.00 GB");

    dialogs_.Answer(QMessageBox::No);
    Convert();
    ASSERT_EQ(dialogs_.Boxes().size(), 1);
    EXPECT_EQ(dialogs_.Boxes()[0].Type, QMessageBox::Question);
    // 6,000 ms and 6,300 ms add up to 12,300,000,000 bytes: the question is about the sum of the
    // jobs, not about the largest one.
    EXPECT_EQ(dialogs_.Boxes()[0].Text,
              QStringLiteral("The converted files need about 12.3 GB, but only 4.10 GB are free "
                             "in %1. Convert anyway?")
                  .arg(out()));
    // One entry for two jobs: the folder was looked up once for the whole run.
    EXPECT_EQ(asked_, QStringList{out()});
    EXPECT_FALSE(form_->Frame().Scheduler().Running());
    EXPECT_EQ(workers_.Made(), 0);
    EXPECT_EQ(jobs().StatusAt(0), TJobState::Ready);

    dialogs_.Answer(QMessageBox::Yes);
    Convert();
    // Boxes adds up over both starts, so two means the earlier No was not remembered and the
    // question came again.
    EXPECT_EQ(dialogs_.Boxes().size(), 2);
    EXPECT_TRUE(form_->Frame().Scheduler().Running());
    EXPECT_GT(workers_.Made(), 0);
}

TEST_F(FreeSpaceQuestionTest, NothingIsAskedWhenTheOutputsFit) {
    // 4,000 ms is 4.0 GB, just under the 4.1 GB free.
    Add("first.avi", 4'000);
    Add("unread.avi", 0); // nothing read of it: counts as nothing
    Convert();
    EXPECT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
    EXPECT_TRUE(form_->Frame().Scheduler().Running());
}
