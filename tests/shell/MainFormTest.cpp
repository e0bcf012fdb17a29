#include "shell/MainForm.h"
#include "shell/AppCommunicate.h"
#include "shell/CmdParser.h"
#include "shell/ConverterFrame.h"

#include "ChildProcesses.h"
#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "ScriptedDialogs.h"
#include "TestMedia.h"

#include "joblist/JobListModel.h"
#include "platform/SignalWatcher.h"
#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        // Held to real time by the encoder, so a job keeps running while the test acts.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("slow.avi"), 20.0));
    }
    static void TearDownTestSuite() { media_.reset(); }

    void SetUp() override {
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        QDir().mkpath(home_.filePath("out"));
    }
    void TearDown() override { Registry().SetFilePath(home_.filePath("unused.reg")); }

    std::unique_ptr<TQuorellMainForm> Open(TStartupOptions options = {}) {
        auto form = std::make_unique<TQuorellMainForm>(dialogs_, std::move(options));
        form->show();
        return form;
    }
    static bool WaitActivated(TQuorellMainForm& form) {
        return WaitUntil([&form] { return form.Activated(); });
    }

    // Starts a run of one job that lasts as long as the clip plays.
    void StartSlowRun(TQuorellMainForm& form) {
        TConverterFrame& frame = form.Frame();
        frame.SetSetupSource([this]() -> std::optional<TConversionSetup> {
            return TConversionSetup{
                home_.filePath("out"), ".avi", {{"Video", "-c:v mpeg4"}, {"Pace", "-vf realtime"}}};
        });
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = media_->filePath("slow.avi");
        job_ = frame.Jobs().AddRecordToList(std::move(record));
        ASSERT_TRUE(frame.Scheduler().ConvertAll());
        ASSERT_TRUE(WaitUntil([] { return EncoderChildren() > 0; }));
        ASSERT_TRUE(frame.AnyWorkerRunning());
    }

    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir home_;
    const ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    TScriptedDialogs dialogs_;
    TJobHandle job_{};
};

std::unique_ptr<QTemporaryDir> MainFormTest::media_;

} // namespace

TEST_F(MainFormTest, OpensAtTheDesignSizeWithTheProductCaptionAndActivatesOnce) {
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    EXPECT_EQ(form->size(), QSize(TQuorellMainForm::DesignWidth, TQuorellMainForm::DesignHeight));
    EXPECT_EQ(form->minimumSize(),
              QSize(TQuorellMainForm::MinimumWidth, TQuorellMainForm::MinimumHeight));
    EXPECT_EQ(form->objectName(), "TQuorellMainForm");
    EXPECT_EQ(form->windowTitle(), "Quorell");
    EXPECT_FALSE(form->isMaximized());
    EXPECT_NE(form->Frame().Core(), nullptr);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
}

TEST_F(MainFormTest, PlacementSurvivesTwoLifetimesAndAMaximisedClose) {
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        form->resize(700, 500);
        form->move(30, 40);
        ASSERT_TRUE(form->close());
    }
    TFormPlacement stored = ReadFormPlacement();
    EXPECT_EQ(stored.Width, 700);
    EXPECT_EQ(stored.Height, 500);
    EXPECT_EQ(stored.Left, 30);
    EXPECT_EQ(stored.Top, 40);
    EXPECT_FALSE(stored.Maximised);
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        EXPECT_EQ(form->size(), QSize(700, 500));
        EXPECT_EQ(form->pos(), QPoint(30, 40));
        form->showMaximized();
        ASSERT_TRUE(WaitUntil([&form] { return form->isMaximized(); }));
        ASSERT_TRUE(form->close());
    }
    // Maximised: only the state is written, the normal bounds stay.
    stored = ReadFormPlacement();
    EXPECT_TRUE(stored.Maximised);
    EXPECT_EQ(stored.Width, 700);
    EXPECT_EQ(stored.Left, 30);
    {
        auto form = Open();
        ASSERT_TRUE(WaitActivated(*form));
        EXPECT_TRUE(form->isMaximized());
        // Restoring returns to the stored normal bounds.
        EXPECT_EQ(form->normalGeometry().size(), QSize(700, 500));
    }
}

TEST_F(MainFormTest, ClosingDuringARunAsksAndNoKeepsTheRun) {
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    StartSlowRun(*form);

    dialogs_.Answer(QMessageBox::No);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs_.Texts(),
              QStringList{"Are you sure you would like to terminate converting process?"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Frame().AnyWorkerRunning());
    EXPECT_EQ(form->Frame().Jobs().JobStatus(job_), TJobStatus::Converting);

    dialogs_.Answer(QMessageBox::Yes);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(WaitUntil([&form] { return !form->Frame().AnyWorkerRunning(); }));
    EXPECT_EQ(EncoderChildren(), 0);
    EXPECT_EQ(form->Frame().Jobs().JobStatus(job_), TJobStatus::Terminated);
    // Nothing of the stopped job is left in the output folder; the settings were saved.
    EXPECT_TRUE(QDir(home_.filePath("out")).isEmpty());
    EXPECT_TRUE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
}

TEST_F(MainFormTest, TerminationSignalDuringARunStopsTheEncodersAndSaves) {
    SignalWatcher watcher;
    auto form = Open();
    form->WatchSessionEnd(watcher);
    ASSERT_TRUE(WaitActivated(*form));
    StartSlowRun(*form);

    std::raise(SIGTERM);
    ASSERT_TRUE(WaitUntil([&form] { return !form->isVisible(); }));
    // No question: the session ends quietly.
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    ASSERT_TRUE(WaitUntil([] { return EncoderChildren() == 0; }));
    ASSERT_TRUE(WaitUntil([&form] { return !form->Frame().AnyWorkerRunning(); }));
    EXPECT_EQ(form->Frame().Jobs().JobStatus(job_), TJobStatus::Terminated);
    EXPECT_TRUE(QDir(home_.filePath("out")).isEmpty());
    EXPECT_TRUE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
}

TEST_F(MainFormTest, OwnCommandLineIsHandledAtTheFirstActivation) {
    auto form = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
    form->SetStartCommands({{DW_QUORELL_ADD_VIDEO, home_.filePath("clip.avi")}});
    EXPECT_EQ(form->Frame().Jobs().Count(), 0);
    form->show();
    ASSERT_TRUE(WaitActivated(*form));
    ASSERT_EQ(form->Frame().Jobs().Count(), 1);
    EXPECT_EQ(form->Frame().Jobs().RecordAt(0)->Filename, home_.filePath("clip.avi"));
}

TEST_F(MainFormTest, RemoteCommandsAreAnsweredById) {
    auto form = Open();
    ASSERT_TRUE(WaitActivated(*form));
    const qint64 sender = 4242;
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_ACTIVATE, " "}, sender), TRemoteReply::Handled);
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_CLEAR, " "}, sender), TRemoteReply::Handled);
    EXPECT_EQ(form->OnRemoteCommand({5, " "}, sender), TRemoteReply::UnknownId);
    EXPECT_EQ(form->OnRemoteCommand({0, ""}, sender), TRemoteReply::UnknownId);
    // A start with nothing to convert starts nothing.
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_START_CONVERT, " "}, sender),
              TRemoteReply::Handled);
    EXPECT_FALSE(form->Frame().AnyWorkerRunning());
    EXPECT_EQ(form->OnRemoteCommand({DW_QUORELL_RUN_FROM_INSTALLER, " "}, sender),
              TRemoteReply::Handled);
    EXPECT_TRUE(form->Frame().RunFromInstaller());
}

TEST_F(MainFormTest, AMissingOrBrokenCatalogueIsShownAndEndsTheProgram) {
    const QString broken = home_.filePath("broken.zip.enc");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    for (const QString& package : {home_.filePath("missing.zip.enc"), broken}) {
        TScriptedDialogs dialogs;
        TStartupOptions options;
        options.PackageFile = package;
        auto form = std::make_unique<TQuorellMainForm>(dialogs, options);
        form->show();
        ASSERT_TRUE(WaitUntil([&form] { return !form->isVisible(); }));
        EXPECT_TRUE(form->StartFailed());
        ASSERT_EQ(dialogs.Boxes().size(), 1);
        EXPECT_EQ(dialogs.Boxes()[0].Type, QMessageBox::Critical);
        EXPECT_TRUE(dialogs.Boxes()[0].Text.contains(QFileInfo(package).fileName()))
            << dialogs.Boxes()[0].Text.toStdString();
        // Nothing was saved for a program that never ran.
        EXPECT_FALSE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
    }
}

TEST_F(MainFormTest, AStopRequestWhileTheCatalogueLoadsEndsTheProgramQuietly) {
    // The user's formats must come through untouched.
    const QByteArray before = "<CustomFormats><OutputFormats/><Formats/></CustomFormats>\n";
    ASSERT_TRUE(QDir().mkpath(home_.filePath("data/Quorell")));
    QFile file(home_.filePath("data/Quorell/CustomFormats.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(before), before.size());
    file.close();

    // The request arrives once the loading of the catalogue is under way.
    int asked = 0;
    TStartupOptions options;
    options.StopRequested = [&asked] { return ++asked > 10; };
    auto form = Open(options);
    ASSERT_TRUE(WaitUntil([&form] { return !form->isVisible(); }));
    EXPECT_TRUE(form->StartFailed());
    EXPECT_EQ(asked, 11);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    EXPECT_FALSE(form->Activated());
    // Nothing was saved for a program that never ran.
    EXPECT_FALSE(RegValueExists(RegistryKeys().RegBaseKey, "FormState"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
