// Media queries of many files at once: results in the order of the files whatever order the
// queries end in, never more queries than workers, and a cancel that ends every running query.
#include "engine/MediaQueries.h"

#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

// Answers a query after the pause the file names, with the length the file names, and logs the
// query's start and end. A file "S P" is S seconds long and takes P seconds to read.
const char* const kFakeEncoder = R"(#!/bin/sh
read seconds pause < "$2" || exit 1
echo + >> "$FAKE_LOG"
if [ "$pause" = hang ]; then exec sleep 600; fi
sleep "$pause"
echo "Input #0, avi, from '$2':" >&2
echo "  Duration: 00:00:0$seconds.00, start: 0.000000, bitrate: 100 kb/s" >&2
echo "    Stream #0:0: Video: mpeg4, yuv420p, 160x120, 25 fps, 25 tbr" >&2
echo - >> "$FAKE_LOG"
exit 1
)";

// Child processes of this process, whatever their program.
int Children() {
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString line = QString::fromLatin1(stat.readAll());
        const QStringList rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        count += rest.size() > 1 && rest[1] == self ? 1 : 0;
    }
    return count;
}

class MediaQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile script(encoder_);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kFakeEncoder);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("FAKE_LOG", log_.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("FAKE_LOG"); }

    QString Media(int index, const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("clip%1.avi").arg(index));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content + "\n");
        return path;
    }
    // The most queries that ran at once, read from the log of starts and ends.
    int MostAtOnce() const {
        QFile file(log_);
        int running = 0;
        int most = 0;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                running += line == "+" ? 1 : line == "-" ? -1 : 0;
                most = std::max(most, running);
            }
        }
        return most;
    }

    QTemporaryDir dir_;
    const QString encoder_ = dir_.filePath(QStringLiteral("ffmpeg"));
    const QString log_ = dir_.filePath(QStringLiteral("queries.log"));
};

} // namespace

TEST_F(MediaQueriesTest, ResultsComeInFileOrderWithAtMostAsManyQueriesAsWorkers) {
    // The first file is read slowest, so the others end before it.
    QStringList files{Media(0, "1 0.8")};
    for (int i = 1; i < 7; ++i) {
        files << Media(i, QByteArray::number(i + 1) + " 0.05");
    }
    files << dir_.filePath(QStringLiteral("missing.avi"));
    TMediaQueries queries(encoder_, files, 2);
    QStringList taken;
    std::vector<int> progress;
    queries.Run(
        [&](TMediaQueries::TResult&& result) {
            const int index = static_cast<int>(taken.size());
            taken << result.File;
            SCOPED_TRACE(result.File.toStdString());
            if (index < 7) {
                EXPECT_TRUE(result.Ok);
                EXPECT_EQ(result.Read.Info.DurationMSec, (index + 1) * 1000);
                EXPECT_EQ(result.Read.Stamp, FileStampOf(result.File));
            } else {
                EXPECT_FALSE(result.Ok);
                EXPECT_FALSE(result.Read.Stamp.Valid());
            }
        },
        [&](int done) { progress.push_back(done); });
    EXPECT_EQ(taken, files);
    EXPECT_EQ(MostAtOnce(), 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), files.size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FALSE(queries.Cancelled());
}

TEST_F(MediaQueriesTest, CancelEndsEveryRunningQueryAndHandsOutNothingMore) {
    const QStringList files{Media(0, "1 0"), Media(1, "2 hang"), Media(2, "3 hang"),
                            Media(3, "4 0"), Media(4, "5 0")};
    TMediaQueries queries(encoder_, files, 3);
    QStringList taken;
    // Cancelled from a timer once the first file was handed out and both hanging queries run (a
    // query counts as done before its result reaches the handler).
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitUntil([&] { return Children() == 2 && !taken.isEmpty(); }));
        queries.Cancel();
    });
    queries.Run([&](TMediaQueries::TResult&& result) { taken << result.File; });
    EXPECT_TRUE(queries.Cancelled());
    EXPECT_EQ(taken, QStringList{files[0]});
    EXPECT_TRUE(WaitUntil([] { return Children() == 0; }, 5000));
}

TEST_F(MediaQueriesTest, StartHandsResultsOutFromTheEventLoopWithoutWaiting) {
    const QStringList files{Media(0, "1 0.3"), Media(1, "2 0"), Media(2, "3 0")};
    TMediaQueries queries(encoder_, files, 2);
    QStringList taken;
    bool finished = false;
    queries.Start(
        [&](TMediaQueries::TResult&& result) {
            EXPECT_TRUE(result.Ok) << result.File.toStdString();
            taken << result.File;
        },
        [&] { finished = true; });
    EXPECT_TRUE(taken.isEmpty()) << "nothing is handed out before the loop runs";
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(taken, files);

    // Destroyed while its queries hang: they end, and neither handler is called.
    bool called = false;
    {
        TMediaQueries hanging(encoder_, {Media(3, "1 hang"), Media(4, "1 0")}, 2);
        hanging.Start([&](TMediaQueries::TResult&&) { called = true; }, [&] { called = true; });
        ASSERT_TRUE(WaitUntil([] { return Children() == 1; }));
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(WaitUntil([] { return Children() == 0; }, 5000));
}

TEST_F(MediaQueriesTest, ReadInformationHoldsOnlyWhileTheFileKeepsItsStamp) {
    const QString file = Media(0, "1 0");
    TReadMediaInfo read;
    read.Info.DurationMSec = 1000;
    read.Stamp = FileStampOf(file);
    ASSERT_TRUE(read.Stamp.Valid());
    ASSERT_TRUE(StillValidInfo(file, read).has_value());
    EXPECT_EQ(StillValidInfo(file, read)->DurationMSec, 1000);
    EXPECT_FALSE(StillValidInfo(file, std::nullopt).has_value());
    EXPECT_FALSE(StillValidInfo(file, TReadMediaInfo{read.Info, {}}).has_value());
    EXPECT_FALSE(StillValidInfo(dir_.filePath("other.avi"), read).has_value());
    // Written again (other length): read anew.
    Media(0, "22 0");
    EXPECT_FALSE(StillValidInfo(file, read).has_value());
}
