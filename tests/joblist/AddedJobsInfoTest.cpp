// Rows added from outside: a long list goes into the model in slices, and rows without media
// information get it read in the background, written through the model.
#include "joblist/AddedJobsInfo.h"
#include "EventLoopWait.h"
#include "JobListTestUtil.h"
#include "joblist/JobListModel.h"
#include "support/StringUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers every information query at once and logs the file it was asked about.
const char* const kFakeEncoder = R"(#!/bin/sh
echo "$2" >> "$FAKE_LOG"
echo "  Duration: 00:00:02.50, start: 0.000000, bitrate: 100 kb/s" >&2
echo "    Stream #0:0: Video: mpeg4, yuv420p, 160x120, 25 fps, 25 tbr" >&2
echo "    Stream #0:1: Audio: aac (LC), 44100 Hz, stereo, fltp" >&2
exit 1
)";

// Runs the feed against a job list model with a shell script in the encoder's place. The script's
// answer is fixed and its log names the files it was asked about, so a test can check both what
// was read and what was left alone.
class AddedJobsInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile script(encoder_);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kFakeEncoder);
        script.close();
        // The script is started as a program, so it needs the execute bit. It is closed before
        // that because Linux refuses to run a file that is still open for writing.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Child processes inherit the environment, which is how the script learns where to log.
        qputenv("FAKE_LOG", log_.toLocal8Bit());
        feed_.SetEncoder(encoder_);
    }
    void TearDown() override { qunsetenv("FAKE_LOG"); }

    QString Media(int index) const {
        const QString path = dir_.filePath(QStringLiteral("clip%1.avi").arg(index));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("media");
        return path;
    }
    // The script creates the log with its first query, so a missing file means that nothing was
    // asked and gives an empty list.
    QStringList Asked() const {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

    // The order of these members matters: the two paths are built from dir_, and feed_ takes
    // jobs_, so each must be declared after what it uses.
    QTemporaryDir dir_;
    const QString encoder_ = dir_.filePath(QStringLiteral("ffmpeg"));
    const QString log_ = dir_.filePath(QStringLiteral("queries.log"));
    TJobListModel jobs_{EnglishTexts()};
    TAddedJobsInfo feed_{jobs_};
};

} // namespace

TEST_F(AddedJobsInfoTest, RowsWithoutInformationGetItThroughTheModel) {
    // A row that carries information (from an XML list) is not asked about again.
    auto carried = MakeRecord(Media(0), "Ready");
    carried->VideoInfo.DurationMSec = 7000;
    carried->VideoInfo.FrameSize = "64x64";
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    records.push_back(std::move(carried));
    // Three more than one round holds, so the reading needs a second round and the last row is not
    // part of the first.
    const int count = TAddedJobsInfo::RoundSize + 3;
    for (int i = 1; i <= count; ++i) {
        records.push_back(MakeRecord(Media(i), "Ready"));
    }
    bool allRead = false;
    // Connected before Add, so the signal cannot be missed.
    QObject::connect(&feed_, &TAddedJobsInfo::AllRead, [&] { allRead = true; });
    feed_.Add(std::move(records));
    ASSERT_EQ(jobs_.Count(), count + 1) << "a short list is added at once";
    // The last row goes before its round starts: it is never asked about.
    const QString removed = jobs_.RecordAt(count)->Filename;
    // The carried row is row 0, which makes `count` the index of the last row.
    ASSERT_EQ(jobs_.RemoveSelected({count}, [](const QString&) { return true; }), 1);

    ASSERT_TRUE(WaitUntil([&] { return allRead; }));
    EXPECT_TRUE(feed_.Idle());
    const QStringList asked = Asked();
    // Of the `count` rows without information one was removed, which leaves count - 1 queries; the
    // carried row adds none.
    EXPECT_EQ(asked.size(), count - 1);
    EXPECT_FALSE(asked.contains(removed));
    EXPECT_FALSE(asked.contains(jobs_.RecordAt(0)->Filename));
    EXPECT_EQ(jobs_.RecordAt(0)->VideoInfo.DurationMSec, 7000);
    for (int row = 1; row < jobs_.Count(); ++row) {
        const TTreeViewRecord* record = jobs_.RecordAt(row);
        SCOPED_TRACE(record->Filename.toStdString());
        // The script reports 00:00:02.50, which is 2500 ms.
        EXPECT_EQ(record->VideoInfo.DurationMSec, 2500);
        EXPECT_EQ(record->VideoInfo.FrameSize, "160x120");
        EXPECT_EQ(record->VideoInfo.AudioCodec, "aac (LC)");
        EXPECT_EQ(record->VideoInfo.AudioSamplingRate, 44100);
        // Its conversion does not ask again while the file is unchanged.
        EXPECT_TRUE(record->InfoStamp.Valid());
        EXPECT_EQ(jobs_.data(jobs_.index(row, TreeListColDuration)).toString(), DurationText(2500));
        EXPECT_EQ(jobs_.data(jobs_.index(row, TreeListColFrameSize)).toString(), "160x120");
    }
}

TEST_F(AddedJobsInfoTest, ALongListIsAddedInSlicesAndACancelStopsTheRest) {
    // Records that already have a duration need no query, so this test sees the slicing alone.
    const auto withInfo = [](int count) {
        std::vector<std::unique_ptr<TTreeViewRecord>> records;
        for (int i = 0; i < count; ++i) {
            auto record = MakeRecord(QStringLiteral("/v/%1.avi").arg(i), "Ready");
            record->VideoInfo.DurationMSec = 1000;
            records.push_back(std::move(record));
        }
        return records;
    };
    const int slice = TAddedJobsInfo::SliceSize;
    // The first slice goes in during the call itself, before the event loop runs; the other slice
    // + 5 records wait.
    feed_.Add(withInfo(2 * slice + 5));
    EXPECT_EQ(jobs_.Count(), slice);
    EXPECT_EQ(feed_.Waiting(), slice + 5);
    ASSERT_TRUE(WaitUntil([&] { return feed_.Idle(); }));
    ASSERT_EQ(jobs_.Count(), 2 * slice + 5);
    // In list order.
    EXPECT_EQ(jobs_.RecordAt(slice)->Filename, QStringLiteral("/v/%1.avi").arg(slice));
    EXPECT_TRUE(Asked().isEmpty());

    feed_.Add(withInfo(2 * slice));
    feed_.Cancel();
    EXPECT_TRUE(feed_.Idle());
    QCoreApplication::processEvents();
    // The list held 2 * slice + 5 rows, and the second Add put in one slice before the cancel.
    // Events are processed first so that a slice still scheduled would show up here.
    EXPECT_EQ(jobs_.Count(), 3 * slice + 5);
}
