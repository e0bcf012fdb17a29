// Encoders that misbehave, standing in for the real one: one that hangs, one that prints garbage,
// one that exits 0 and writes nothing, and one that is not there. Each job ends with an error the
// user can read, Terminate ends each, and the run goes on with the next job.
#include "EventLoopWait.h"
#include "ProgramRun.h"
#include "ScopedEnv.h"
#include "TestMedia.h"
#include "joblist/JobListModel.h"
#include "joblist/Scheduler.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

namespace {

// What every stand-in shares: each call is logged; a query is "-i FILE" alone.
const QByteArray kHead = R"(#!/bin/bash
echo "$@" >> "$FAKE_LOG"
if [ $# -eq 2 ] && [ "$1" = -i ]; then query=1; else query=; fi
)";

// Held in the conversion when FAKE_HOLD is set, so Terminate meets a running encoder.
const QByteArray kHold = R"([ -n "$FAKE_HOLD" ] && exec -a "$0" sleep 600
)";

struct TStandIn {
    const char* Name;
    QByteArray Body;   // after kHead; empty: no encoder at all
    const char* Error; // a part of the job's error text
    bool EndsByItself;
};

void PrintTo(const TStandIn& standIn, std::ostream* os) {
    *os << "an encoder that " << standIn.Name;
}

const std::vector<TStandIn>& StandIns() {
    static const std::vector<TStandIn> standIns{
        {"hangs", "exec -a \"$0\" sleep 600\n", nullptr, false},
        {"prints garbage",
         "cat \"$FAKE_GARBAGE\" >&2\n"
         "[ -n \"$query\" ] && exit 1\n" +
             kHold + "exit 1\n",
         // Whatever short readable scrap the garbage holds may be shown after this.
         "Encoding failed", true},
        {"writes nothing", "[ -n \"$query\" ] && exit 0\n" + kHold + "exit 0\n",
         "The encoder wrote no output file.", true},
        {"is missing", {}, "/standin/ffmpeg is missing.", true},
    };
    return standIns;
}

// Bytes no encoder would print: control characters, broken UTF-8, a long line without an end,
// and a few words that look like progress.
QByteArray Garbage() {
    std::mt19937 random(15);
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += static_cast<char>(random() % 256);
        if (i % 997 == 0) {
            bytes += "\rframe= time=-99:99:99.99 bitrate=N/A \xff\xfe time=";
        }
    }
    bytes += QByteArray(70000, 'z');
    for (int i = 0; i < 2000; ++i) {
        bytes += static_cast<char>(random() % 256);
    }
    return bytes + "\xff\n";
}

// True when a person can read the text: no control characters but line ends and tabs, no
// replacement characters from broken bytes, and not endless.
bool Readable(const QString& text) {
    if (text.trimmed().isEmpty() || text.size() > 2000) {
        return false;
    }
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter ||
            (c.category() == QChar::Other_Control && c != '\r' && c != '\n' && c != '\t')) {
            return false;
        }
    }
    return true;
}

class EncoderStandInTest : public ::testing::TestWithParam<TStandIn> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(XMLLanguage().LoadLanguage("English")); }

    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir().mkpath(Out()));
        ASSERT_TRUE(testmedia::MakeClip(folder_.filePath("clip.avi"), 0.5));
        ASSERT_TRUE(fault::WriteFileFor(folder_.filePath("garbage"), Garbage(), 0644));
        encoder_ = folder_.filePath("standin/ffmpeg");
        ASSERT_TRUE(QDir().mkpath(folder_.filePath("standin")));
        if (!GetParam().Body.isEmpty()) {
            ASSERT_TRUE(fault::WriteFileFor(encoder_, kHead + GetParam().Body, 0755));
        }
        log_ = std::make_unique<ScopedEnv>("FAKE_LOG", folder_.filePath("log").toLocal8Bit());
        garbage_ =
            std::make_unique<ScopedEnv>("FAKE_GARBAGE", folder_.filePath("garbage").toLocal8Bit());
        SetConverterThreads(1);
        scheduler_.SetEncoder(encoder_);
        QObject::connect(&scheduler_, &TScheduler::RunResult,
                         [this](bool errors) { results_.push_back(errors); });
        QObject::connect(&scheduler_, &TScheduler::OutputPanelEnabled,
                         [this](bool enabled) { panelEnabled_ = enabled; });
        for (int i = 0; i < 2; ++i) {
            auto record = std::make_unique<TTreeViewRecord>();
            record->Filename = folder_.filePath("clip.avi");
            record->Status = list_.StatusText(TJobState::Ready);
            jobs_.push_back(list_.AddRecordToList(std::move(record)));
        }
    }

    void TearDown() override {
        scheduler_.TerminateAllQuiet();
        WaitIdle();
        EXPECT_TRUE(fault::ProcessesOf(encoder_).isEmpty());
    }

    QString Out() const { return folder_.filePath("out"); }
    TJobState Status(TJobHandle job) const { return list_.JobStatus(job); }
    bool WaitIdle() {
        return WaitUntil([this] { return scheduler_.WorkerCount() == 0 && panelEnabled_; }, 60000);
    }
    int Calls() const {
        QFile log(folder_.filePath("log"));
        return log.open(QIODevice::ReadOnly) ? static_cast<int>(log.readAll().count('\n')) : 0;
    }

    // True when the last call logged is a conversion, not a media query ("-i FILE" alone).
    bool LastCallConverts() const {
        QFile log(folder_.filePath("log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        return !lines.isEmpty() && lines.last().split(' ').size() > 2;
    }

    std::optional<TConversionSetup> Setup() const {
        return TConversionSetup{Out(), ".mp4", {{"Video", "-c:v mpeg4"}}, {}};
    }

    QTemporaryDir folder_;
    QString encoder_;
    std::unique_ptr<ScopedEnv> log_;
    std::unique_ptr<ScopedEnv> garbage_;
    TJobListModel list_{XMLLanguage()};
    TScheduler scheduler_{list_, [this] { return Setup(); }};
    std::vector<TJobHandle> jobs_;
    std::vector<bool> results_;
    bool panelEnabled_ = true;
};

} // namespace

TEST_P(EncoderStandInTest, EachJobEndsWithAReadableErrorAndTheRunGoesOn) {
    const TStandIn& standIn = GetParam();
    if (!standIn.EndsByItself) {
        GTEST_SKIP()
            << "a hanging encoder ends only by Terminate (TerminateEndsEachAndTheRunGoesOn)";
    }
    ASSERT_TRUE(scheduler_.ConvertAll());
    ASSERT_TRUE(WaitIdle());
    for (TJobHandle job : jobs_) {
        EXPECT_EQ(Status(job), TJobState::Failed);
        const QString error = list_.Record(job)->Error;
        EXPECT_TRUE(Readable(error)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(standIn.Error))) << error.toStdString();
    }
    EXPECT_EQ(results_, std::vector<bool>{true});
    // Nothing is left behind in the output folder.
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files), QStringList());
}

TEST_P(EncoderStandInTest, TerminateEndsEachAndTheRunGoesOn) {
    const TStandIn& standIn = GetParam();
    const ScopedEnv hold("FAKE_HOLD", "1");
    ASSERT_TRUE(scheduler_.ConvertAll());
    int calls = 0;
    for (TJobHandle job : jobs_) {
        if (standIn.Body.isEmpty()) {
            // Nothing to wait for: the start fails at once. Terminate still ends the job.
            scheduler_.Terminate({job});
            ASSERT_TRUE(WaitUntil([&] { return !scheduler_.HasWorker(job); }));
            EXPECT_TRUE(Status(job) == TJobState::Terminated || Status(job) == TJobState::Failed);
            continue;
        }
        // The stand-in of this job runs (in its query, or holding in the conversion).
        ASSERT_TRUE(WaitUntil([&] {
            return Calls() > calls && !fault::ProcessesOf(encoder_).isEmpty() &&
                   (!standIn.EndsByItself || LastCallConverts());
        })) << Calls();
        calls = Calls();
        // The encoders of this job; the next job's may start as soon as this one has ended.
        const QList<pid_t> stopped = fault::ProcessesOf(encoder_);
        scheduler_.Terminate({job});
        ASSERT_TRUE(WaitUntil([&] { return Status(job) == TJobState::Terminated; }, 20000));
        EXPECT_TRUE(WaitUntil(
            [&] {
                const QList<pid_t> running = fault::ProcessesOf(encoder_);
                return std::none_of(stopped.cbegin(), stopped.cend(),
                                    [&running](pid_t pid) { return running.contains(pid); });
            },
            20000));
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(results_, std::vector<bool>{false}); // a terminated job is no error
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(StandIns, EncoderStandInTest, ::testing::ValuesIn(StandIns()),
                         [](const ::testing::TestParamInfo<TStandIn>& info) {
                             QString name = QString::fromUtf8(info.param.Name);
                             name.replace(' ', '_');
                             return name.toStdString();
                         });
