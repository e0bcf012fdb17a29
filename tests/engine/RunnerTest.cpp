/*
 * Drives real child processes through TRedirector and TCmdRunner and checks how they start, hand
 * over output, end, change priority and report errors. The test child takes its steps as
 * arguments, so a test scripts the output, sleep or exit code it needs. A test sets the command
 * and its handlers, starts the child, waits, and then reads the exit code and flags, which
 * describe the finished run once the wait has returned. Children told to sleep 20000 are there to
 * be ended by a stop, a termination, an error or the destruction of their runner, so their own end
 * does not decide the result.
 */
#include "EventLoopWait.h"
#include "TestMedia.h"
#include "engine/CmdRunner.h"
#include "engine/Redirector.h"
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "support/Error.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <vector>

namespace {

// Quotes the program and each step separately, so a step holding spaces or quotes still reaches
// the child as one argument. An empty list gives the program alone.
QString ChildCommand(const QStringList& steps) {
    QString line = QuoteArgument(testmedia::TestChild());
    for (const QString& step : steps) {
        line += ' ' + QuoteArgument(step);
    }
    return line;
}

// Records the order of handler calls of one runner.
struct Recorder {
    QByteArray out;
    QByteArray err;
    int terminatedCalls = 0;
    // Grows by the number of end calls seen before each piece of data: it stays 0 while all data
    // comes first, and a piece after the one end call adds 1.
    int dataAfterEnd = 0;
    std::vector<Qt::HANDLE> threads;

    void Bind(TRedirector& runner) {
        runner.OnData = [this](TRedirector&, const char* b, int n) {
            dataAfterEnd += terminatedCalls;
            out.append(b, n);
            threads.push_back(QThread::currentThreadId());
        };
        runner.OnErrorData = [this](TRedirector&, const char* b, int n) {
            dataAfterEnd += terminatedCalls;
            err.append(b, n);
            threads.push_back(QThread::currentThreadId());
        };
        runner.OnTerminated = [this](TRedirector&) {
            ++terminatedCalls;
            threads.push_back(QThread::currentThreadId());
        };
    }
};

// Reads the state letter from Linux's /proc. The command name stands in parentheses and may itself
// hold spaces or a ')', so the search runs from the end: in "12 (a) b) S 1" the last ')' is
// followed by a space and then the letter S. A process that is gone, or a text cut short, gives
// '?'.
char ProcessState(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return '?';
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : '?';
}

// An empty result means that the action threw no TError, which is how the tests assert success.
// Other exception types pass through and fail the test.
QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TError& error) {
        return error.Message();
    }
    return {};
}

} // namespace

TEST(Runner, QuietChildEndsOnceWithExitCode) {
    struct Case {
        QStringList steps;
        uint32_t exitCode;
    };
    // 255 is the largest exit code a POSIX exit status can carry. The sleep before it also covers
    // a child that outlives the start for a while.
    for (const Case& c : {Case{{}, 0}, Case{{"x=3"}, 3}, Case{{"s=50", "x=255"}, 255}}) {
        TRedirector runner;
        Recorder rec;
        rec.Bind(runner);
        runner.SetCommandLine(ChildCommand(c.steps));
        runner.Execute();
        // A child without a sleep may already be over here, so this expects the runner to count as
        // active until the end has been handled, not just until the process exits.
        EXPECT_TRUE(runner.Active());
        EXPECT_GT(runner.ProcessId(), 0);
        runner.WaitWhileActive();
        EXPECT_FALSE(runner.Active());
        EXPECT_EQ(runner.ExitCode(), c.exitCode);
        EXPECT_EQ(rec.terminatedCalls, 1);
        EXPECT_TRUE(rec.out.isEmpty());
        EXPECT_TRUE(rec.err.isEmpty());
        // A child that ends by itself must not be reported as terminated, whatever its exit code.
        EXPECT_FALSE(runner.Terminated());
    }
}

TEST(Runner, EveryByteArrivesBeforeTheEndStep) {
    // Far more than a pipe holds, written just before the child exits.
    TRedirector runner;
    Recorder rec;
    rec.Bind(runner);
    // The child gets a backslash and an n and writes a line break for them, so "start" makes 6
    // bytes. Both streams carry far more than a pipe buffer: a reader that emptied one before
    // touching the other would leave the child blocked on its write.
    runner.SetCommandLine(ChildCommand({"o=start\\n", "E=300000", "O=200000", "e=tail"}));
    runner.Execute();
    runner.WaitWhileActive();
    EXPECT_EQ(rec.err.size(), 300000 + 4);
    EXPECT_TRUE(rec.err.endsWith("tail"));
    EXPECT_EQ(rec.out.size(), 6 + 200000);
    EXPECT_EQ(rec.dataAfterEnd, 0);
    EXPECT_EQ(rec.terminatedCalls, 1);
}

TEST(Runner, StepsRunOnTheUiThreadWhenDrivenFromAWorker) {
    TRedirector runner;
    Recorder rec;
    rec.Bind(runner);
    runner.SetCommandLine(ChildCommand({"o=a", "e=b", "x=7"}));
    // The worker both starts the child and blocks in the wait, so the handlers can reach this
    // thread only if the runner passes them over.
    RunOnWorker([&runner] {
        runner.Execute();
        runner.WaitWhileActive();
    });
    EXPECT_EQ(runner.ExitCode(), 7u);
    ASSERT_FALSE(rec.threads.empty());
    for (Qt::HANDLE id : rec.threads) {
        // The test body runs on the application's thread, so each recorded id must be this one and
        // not the worker's.
        EXPECT_EQ(id, QCoreApplication::instance()->thread()->currentThreadId());
    }
}

TEST(Runner, StopKillsWithExitCodeFour) {
    TCmdRunner runner;
    runner.Executable = testmedia::TestChild();
    runner.Parameters = "s=20000";
    runner.Start();
    ASSERT_TRUE(runner.IsActive());
    runner.Stop();
    // The state is read only after the wait, so the test does not depend on the child being gone
    // when Stop returns.
    runner.Wait();
    EXPECT_FALSE(runner.IsActive());
    EXPECT_EQ(runner.ExitCode(), 4u);
    EXPECT_TRUE(runner.WasTerminated());

    // A new start clears the flag.
    runner.Parameters = "x=0";
    runner.Start();
    runner.Wait();
    EXPECT_FALSE(runner.WasTerminated());
    EXPECT_EQ(runner.ExitCode(), 0u);
}

// The checks build on each other: the first four errors must leave the runner inactive, or the
// real start further down would fail as already active.
TEST(Runner, ErrorsOfAnInactiveOrBusyRunner) {
    TRedirector runner;
    EXPECT_EQ(ErrorOf([&] { runner.Terminate(1); }), "Cannot Terminate an inactive process");
    EXPECT_EQ(ErrorOf([&] { runner.Execute(); }), "No commandline to run");
    // A line of blanks and tabs counts as no command line at all.
    runner.SetCommandLine(" \t ");
    EXPECT_EQ(ErrorOf([&] { runner.Execute(); }), "No commandline to run");
    runner.SetCommandLine("/nonexistent/program");
    // The number is the system's error code; 2 is ENOENT, no such file.
    EXPECT_EQ(ErrorOf([&] { runner.Execute(); }), "Error creating process : 2");
    EXPECT_FALSE(runner.Active());

    runner.SetCommandLine(ChildCommand({"s=20000"}));
    runner.Execute();
    EXPECT_EQ(ErrorOf([&] { runner.Execute(); }), "Process is already active");
    // Every runner error kills the running child first.
    runner.WaitWhileActive();
    EXPECT_FALSE(runner.Active());
}

// A new value that differs from the old one only in letter case is accepted while the child runs.
// A real change throws, and the error ends the child, which is why the wait below does not last
// the whole sleep.
TEST(Runner, SettersWhileActive) {
    TRedirector runner;
    runner.SetCommandLine(ChildCommand({"s=20000"}));
    runner.SetDirectory("/tmp");
    runner.Execute();
    EXPECT_EQ(ErrorOf([&] { runner.SetCommandLine(runner.CommandLine().toUpper()); }), "");
    EXPECT_EQ(ErrorOf([&] { runner.SetDirectory("/TMP"); }), "");
    EXPECT_TRUE(runner.Active());
    EXPECT_EQ(ErrorOf([&] { runner.SetCommandLine("other"); }),
              "Cannot change Commandline while process is active");
    runner.WaitWhileActive();
    EXPECT_EQ(runner.ExitCode(), 0u); // killed with exit code 0 by the error
    // The kill that comes with an error does not set the flag.
    EXPECT_FALSE(runner.Terminated());
}

// Level -1 maps to nice value 10 and level -2 to 19, where a higher nice value means less
// processor time.
TEST(Runner, PriorityAtStartAndWhileRunning) {
    TRedirector runner;
    runner.SetPriority(-1);
    runner.SetCommandLine(ChildCommand({"n", "s=20000"}));
    runner.Execute();
    const int pid = runner.ProcessId();
    // Polled, because the level asked for before the start may reach the child only after Execute
    // has returned. The change made while it runs is expected to be in force at once.
    EXPECT_TRUE(WaitUntil([&] { return ProcessNice(pid) == 10; }, 5000));
    runner.SetPriority(-2);
    EXPECT_EQ(ProcessNice(pid), 19);
    runner.Terminate(1);
    runner.WaitWhileActive();
    EXPECT_EQ(runner.ExitCode(), 1u);
}

// Run in a child process of its own, as an unprivileged user when started as root. Each failed
// expectation ends it with its own exit code.
void CheckRefusedRaises() {
    constexpr uid_t kNobody = 65534;
    // Root may raise any priority, so the refusals could not be seen. Setting the real, effective
    // and saved ids together leaves no way back to root, and it must happen before the first
    // priority call.
    if (geteuid() == 0 && setresuid(kNobody, kNobody, kNobody) != 0) {
        std::_Exit(2);
    }
    TRedirector runner;
    if (runner.SetPriority(2) || runner.Priority() != 0) {
        std::_Exit(3); // a raise is refused before the start
    }
    if (!runner.SetPriority(-1)) {
        std::_Exit(4); // a lower one is not
    }
    runner.SetCommandLine("/bin/sleep 20");
    runner.Execute();
    const int pid = runner.ProcessId();
    if (ProcessNice(pid) != 10) {
        std::_Exit(5);
    }
    // Without privileges a process may make a child nicer but not undo it, so going from 10 back
    // to 0 fails. Priority() must then keep telling -1, the level really in force.
    if (runner.SetPriority(0) || runner.Priority() != -1 || ProcessNice(pid) != 10) {
        std::_Exit(6); // raising back while it runs is refused too, and the old level stays
    }
    if (!runner.SetPriority(-2) || runner.Priority() != -2 || ProcessNice(pid) != 19) {
        std::_Exit(7);
    }
    runner.Terminate(1);
    runner.WaitWhileActive();
    std::_Exit(0);
}

TEST(RunnerDeathTest, RefusedRaiseIsReportedAndTheLevelInForceStays) {
    // In this style the child runs the test binary afresh instead of going on from a bare fork, so
    // threads left by earlier tests cannot leave locks held in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckRefusedRaises(), ::testing::ExitedWithCode(0), "");
}

TEST(Runner, SuspendStopsAndResumeContinuesTheChild) {
    TCmdRunner runner;
    QByteArray out;
    runner.OnOutput = [&out](TCmdRunner&, const QByteArray& text) { out += text; };
    runner.Executable = testmedia::TestChild();
    runner.Parameters = "o=a s=300 o=b";
    EXPECT_FALSE(runner.SuspendProcess()); // nothing runs yet
    runner.Start();
    const int pid = runner.Runner().ProcessId();
    ASSERT_TRUE(WaitUntil([&] { return out == "a"; }, 5000));
    ASSERT_TRUE(runner.SuspendProcess());
    // The stop signal takes effect some time after it is sent; 'T' is the kernel's letter for a
    // stopped process.
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }, 5000));
    // A second child sleeping as long, begun now, writes after the first would have, had it gone
    // on; output of either is handed over while this thread waits.
    TCmdRunner other;
    QByteArray otherOut;
    other.OnOutput = [&otherOut](TCmdRunner&, const QByteArray& text) { otherOut += text; };
    other.Executable = testmedia::TestChild();
    other.Parameters = "s=300 o=b";
    other.Start();
    other.Wait();
    ASSERT_EQ(otherOut, "b");
    EXPECT_EQ(out, "a");
    // A stopped child has not ended, so the runner still counts as active.
    EXPECT_TRUE(runner.IsActive());
    ASSERT_TRUE(runner.ResumeProcess());
    runner.Wait();
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(runner.ExitCode(), 0u);
    EXPECT_FALSE(SuspendResumeProcess(pid, true)); // reaped: no such process any more
}

TEST(Runner, RunAndCaptureTakesOneStreamWhole) {
    TCmdRunner runner;
    QByteArray out;
    runner.OnOutput = [&out](TCmdRunner&, const QByteArray& text) { out += text; };
    runner.Executable = testmedia::TestChild();
    // Only the error stream is captured, while "to-out" still goes to the output handler. The
    // child has no \x escape and drops just the backslash, so the last step writes the 8 bytes
    // "xff-last"; with 7 bytes for the first step and 70000 between them, the size is 70015.
    runner.Parameters = "e=first\\r\\n o=to-out E=70000 e=\\xff-last";
    const QByteArray captured = runner.RunAndCapture(true);
    EXPECT_TRUE(captured.startsWith("first\r\n"));
    EXPECT_TRUE(captured.endsWith("xff-last"));
    EXPECT_EQ(captured.size(), 7 + 70000 + 8);
    EXPECT_EQ(out, "to-out");
}

TEST(Runner, ArgumentsReachTheChildUnchanged) {
    // Each entry breaks a simple way of quoting: inner quotes, outer blanks, a backslash before
    // the closing quote, an empty argument, text beyond ASCII and a long one.
    const QStringList awkward{"with \"quotes\"",
                              "  spaces  ",
                              "-dash",
                              "back\\slash\\",
                              "\\\"",
                              "",
                              QString::fromUtf8("n\xC3\xA4me \xE2\x9C\x93"),
                              QString(250, 'x')};
    TCmdRunner runner;
    runner.Executable = testmedia::TestChild();
    QString params = "a";
    for (const QString& arg : awkward) {
        params += ' ' + QuoteArgument(arg);
    }
    runner.Parameters = params;
    const QStringList lines =
        QString::fromUtf8(runner.RunAndCapture(false)).split('\n', Qt::KeepEmptyParts);
    // Two lines come before the arguments under test, so at least 8 + 2 lines are needed. Empty
    // parts are kept in the split, as dropping them would lose the empty argument and shift those
    // after it.
    ASSERT_GE(lines.size(), awkward.size() + 2);
    EXPECT_EQ(lines.mid(2, awkward.size()), awkward);
}

TEST(Runner, WorkingFolder) {
    TCmdRunner runner;
    runner.Executable = testmedia::TestChild();
    runner.Parameters = "d";
    runner.Directory = "/usr";
    EXPECT_EQ(runner.RunAndCapture(false), "/usr\n");
}

// Quitting the thread must end the wait without ending the child. The runner stays usable
// afterwards: this thread terminates the child and waits for it in the worker's place.
TEST(Runner, WaitEndsEarlyWhenItsThreadIsToldToQuit) {
    TRedirector runner;
    runner.SetCommandLine(ChildCommand({"s=20000"}));
    QThread* waiter = nullptr;
    bool returned = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        waiter = QThread::currentThread();
        runner.Execute();
        runner.WaitWhileActive();
        returned = true;
    }));
    thread->start();
    ASSERT_TRUE(WaitUntil([&] { return runner.Active(); }, 5000));
    thread->quit();
    // The bound turns a wait that ignores the quit into a failed expectation instead of a hanging
    // test.
    thread->wait(5000);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(runner.Active()); // the child still runs
    runner.Terminate(9);
    runner.WaitWhileActive();
    EXPECT_EQ(runner.ExitCode(), 9u);
    (void)waiter;
}

// The exception must not leave WaitWhileActive. The runner ends all the same and keeps the message
// in ReaderError().
TEST(Runner, HandlerExceptionReachesTheReaderAndTheRunnerStillEnds) {
    TRedirector runner;
    runner.OnErrorData = [](TRedirector&, const char*, int) { throw TError("handler failed"); };
    runner.SetCommandLine(ChildCommand({"e=boom", "s=20000"}));
    runner.Execute();
    runner.WaitWhileActive();
    EXPECT_FALSE(runner.Active());
    EXPECT_EQ(runner.ReaderError(), "handler failed");
}

TEST(Runner, DestroyingARunnerKillsItsChild) {
    int pid = 0;
    {
        TCmdRunner runner;
        runner.Executable = testmedia::TestChild();
        runner.Parameters = "s=20000";
        runner.Start();
        pid = runner.Runner().ProcessId();
    }
    // Signal 0 sends nothing and only asks whether the process exists. It still succeeds for a
    // dead child that nobody has collected, so this holds only once the child is both killed and
    // reaped.
    EXPECT_TRUE(WaitUntil([pid] { return kill(pid, 0) != 0; }, 5000));
}
