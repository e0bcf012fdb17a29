/*
 * The tests replace the log's sink with one that collects lines in memory, then check what
 * arrives. They cover silence outside debug mode, the time stamp and formatting of a line, and
 * logging from several threads at once. The sink and the debug mode are global state, so each test
 * creates its capture first and then sets the mode it needs.
 */
#include "support/DebugLog.h"

#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Captures the lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        // The sink keeps this object's address, so the object must stay where it is, which is why
        // copying is deleted.
        SetLogSink([this](const QString& line) {
            const std::lock_guard guard(lock_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() {
        // Detaches the sink before the members go, then turns debug mode off so that the next test
        // doesn't inherit it.
        SetLogSink(nullptr);
        SetDebugMode(false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<QString> Lines() {
        // Returns a copy made under the lock, so callers can loop over it while further lines
        // arrive.
        const std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<QString> lines_;
};

} // namespace

TEST(DebugLog, NothingIsKeptOutsideDebugMode) {
    LogCapture capture;
    SetDebugMode(false);
    Log("hidden");
    LogFmt("%s %d", {"also", "1"});
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(DebugLog, LinesCarryTheirTimeAndFormattedText) {
    LogCapture capture;
    SetDebugMode(true);
    Log("first");
    LogFmt("Result = %s, %d%%", {"True", "42"});
    const auto lines = capture.Lines();
    // The checks below index both lines, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(QRegularExpression(R"(^\[[^\]]+\] first$)").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("] Result = True, 42%"));
}

TEST(DebugLog, EachThreadsLinesArriveWholeAndInOrder) {
    LogCapture capture;
    SetDebugMode(true);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < kLines; ++i) {
                Log(QStringLiteral("t%1 n%2").arg(t).arg(i));
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads) {
        // All threads must have finished before the lines are counted and before their QThread
        // objects are destroyed.
        thread->wait();
    }
    std::vector<int> next(kThreads, 0);
    // A single digit is matched for the thread, so kThreads can't exceed 10 without changing this
    // pattern.
    const QRegularExpression pattern(R"(\] t(\d) n(\d+)$)");
    for (const QString& line : capture.Lines()) {
        const auto match = pattern.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int t = match.captured(1).toInt();
        // Lines of different threads may interleave, but each thread's own numbers must run 0, 1,
        // 2 and so on without a gap.
        EXPECT_EQ(match.captured(2).toInt(), next.at(static_cast<size_t>(t))++);
    }
    // Catches lines lost at the end of a thread, which the check in the loop can't notice.
    EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}
