// The watch's decisions without a file system watch: when a file has stopped growing, and what
// the state file keeps between runs.
#include "SettleClock.h"
#include "TestMedia.h"
#include "WatchState.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Shares its unit with Look::At. The times in the cases below are worked out from this value, so
// changing it means recalculating them.
constexpr qint64 kQuiet = 2000;

// One look at the file: the time, the stamp found then, and whether the clock should hand the file
// over at that look.
struct Look {
    qint64 At;
    int64_t Size;
    int64_t Modified;
    bool Taken;
};

// A run of looks at a single file, in rising time order, played against a fresh clock. NextDue is
// empty when the last look took the file, since nothing is waiting then.
struct SettleCase {
    const char* Name;
    std::vector<Look> Looks;
    std::optional<qint64> NextDue; // after the last look
};

} // namespace

TEST(SettleClockTest, AFileIsTakenOnlyAfterKeepingItsStampForTheQuietTime) {
    // A file is due at the time its present stamp was first seen plus the quiet time, and a look
    // exactly at that moment takes it. In the growth case the stamp changes at 2000, so 3999 is
    // too early and 4000 takes it. A change of either size or time restarts the wait, and so does
    // shrinking. Taking a file drops its entry, so the look at 2500 in the last case counts as a
    // first one and the file is due at 4500.
    const SettleCase cases[] = {
        {"unchanged for the quiet time", {{0, 100, 1, false}, {2000, 100, 1, true}}, {}},
        {"a look before the quiet time ends", {{0, 100, 1, false}, {1999, 100, 1, false}}, 2000},
        {"growth starts the quiet time again",
         {{0, 100, 1, false}, {2000, 200, 2, false}, {3999, 200, 2, false}, {4000, 200, 2, true}},
         {}},
        {"growing at every look is never taken",
         {{0, 100, 1, false}, {2000, 200, 2, false}, {4000, 300, 3, false}, {6000, 400, 4, false}},
         8000},
        {"rewritten in place: same size, new time",
         {{0, 100, 1, false}, {2000, 100, 5, false}, {4000, 100, 5, true}},
         {}},
        {"cut short and written again", {{0, 100, 1, false}, {2000, 50, 1, false}}, 4000},
        {"an empty file that stays empty", {{0, 0, 1, false}, {2000, 0, 1, true}}, {}},
        {"a late look takes at once", {{0, 100, 1, false}, {60000, 100, 1, true}}, {}},
        {"taken files start anew when seen again",
         {{0, 100, 1, false}, {2000, 100, 1, true}, {2500, 100, 1, false}},
         4500},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSettleClock clock(kQuiet);
        for (const Look& look : c.Looks) {
            EXPECT_EQ(clock.Look("/w/clip.mov", TFileStamp{look.Size, look.Modified}, look.At),
                      look.Taken)
                << "at " << look.At;
        }
        EXPECT_EQ(clock.NextDue(), c.NextDue);
        // With a single path in the clock, a due time exists exactly while that file is waiting.
        EXPECT_EQ(clock.Waiting("/w/clip.mov"), c.NextDue.has_value());
    }
}

TEST(SettleClockTest, OneWakeServesTheEarliestFileAndForgottenFilesAreNotDue) {
    TSettleClock clock(kQuiet);
    // Due times become 2500 for late.mov, 2000 for early.mov and 2100 for gone.mov. They are
    // entered out of order, so the earliest has to be found by time and not by order of arrival.
    clock.Look("/w/late.mov", TFileStamp{1, 1}, 500);
    clock.Look("/w/early.mov", TFileStamp{1, 1}, 0);
    clock.Look("/w/gone.mov", TFileStamp{1, 1}, 100);
    clock.Forget("/w/gone.mov");
    // Forgetting a path that was never looked at leaves the other files as they were.
    clock.Forget("/w/never.mov");
    EXPECT_EQ(clock.NextDue(), 2000);
    EXPECT_EQ(clock.Due(1999), QStringList());
    // Asking for due files does not take them: both are still waiting afterwards, and only a look
    // can hand them over.
    EXPECT_EQ(clock.Due(2500), (QStringList{"/w/early.mov", "/w/late.mov"}));
    // A change moves the file's due time: the old one is gone.
    clock.Look("/w/early.mov", TFileStamp{2, 2}, 2000);
    // The new stamp seen at 2000 moves early.mov to 4000, which leaves late.mov alone at 2500.
    EXPECT_EQ(clock.Due(2500), QStringList{"/w/late.mov"});
    EXPECT_EQ(clock.NextDue(), 2500);
    EXPECT_EQ(clock.WaitingCount(), 2);
}

TEST(WatchStateTest, ResultsSurviveARestartAndAChangedFileIsNotDone) {
    QTemporaryDir dir;
    const QString file = TWatchState::FileFor("/videos/in", dir.path());
    EXPECT_TRUE(file.startsWith(dir.path() + '/'));
    // The name must come out the same on each call, or a restarted watch would not find its
    // earlier results; a different watched folder gets a file of its own.
    EXPECT_EQ(file, TWatchState::FileFor("/videos/in", dir.path()));
    EXPECT_NE(file, TWatchState::FileFor("/videos/in2", dir.path()));

    // Nanoseconds since 1970 are beyond what a JSON number holds exactly.
    const TFileStamp converted{1234, 1700000000123456789};
    // Doubles are exact for whole numbers only up to 2^53, about 9.0e15, and at 1.7e18
    // neighbouring doubles lie 256 apart. A time stored as a plain JSON number could come back
    // changed, and the file would then look modified.
    const TFileStamp failed{99, 1700000000000000001};
    {
        // This scope ends the first state before the second one loads, so what the second knows
        // comes from the file alone.
        TWatchState state(file);
        ASSERT_EQ(state.Load(), QString()) << "a missing file is an empty state";
        ASSERT_EQ(state.Record("/videos/in/a/clip.mov", converted, TWatchState::TResult::Converted,
                               "/out/a/clip.mp4"),
                  QString());
        ASSERT_EQ(
            state.Record("/videos/in/bad\n\"name\".avi", failed, TWatchState::TResult::Failed),
            QString());
    }
    TWatchState again(file);
    ASSERT_EQ(again.Load(), QString());
    EXPECT_TRUE(again.Done("/videos/in/a/clip.mov", converted));
    // A failed file counts as done too while its stamp stays the same.
    EXPECT_TRUE(again.Done("/videos/in/bad\n\"name\".avi", failed));
    // One nanosecond or one byte of difference is enough to make the file not done.
    EXPECT_FALSE(again.Done("/videos/in/a/clip.mov", TFileStamp{1234, 1700000000123456790}));
    EXPECT_FALSE(again.Done("/videos/in/a/clip.mov", TFileStamp{1235, converted.ModifiedNs}));
    EXPECT_FALSE(again.Done("/videos/in/other.mov", converted));
    EXPECT_TRUE(again.IsOutput("/out/a/clip.mp4"));
    // Only the path recorded as a result is an output; the source it was made from is not.
    EXPECT_FALSE(again.IsOutput("/videos/in/a/clip.mov"));
}

TEST(WatchStateTest, AnUnreadableStateIsToldAndLeftAsItIs) {
    QTemporaryDir dir;
    const QString file = TWatchState::FileFor("/videos/in", dir.path());
    // The JSON breaks off in the middle of an entry, as a partly written file would.
    const QByteArray broken = "{\"files\": [ {\"path\": \"/videos/in/a.mov\", ";
    {
        // Leaving this scope closes the file, so the bytes are on disk before Load reads them.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(broken);
    }
    TWatchState state(file);
    const QString problem = state.Load();
    EXPECT_TRUE(problem.startsWith(file + ": not a watch state file")) << problem.toStdString();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // A byte for byte comparison shows that loading neither replaced nor emptied the file it could
    // not parse.
    EXPECT_EQ(in.readAll(), broken);
}
