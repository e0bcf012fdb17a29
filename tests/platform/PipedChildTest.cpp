/*
 * Runs real child processes through PipedChild and checks their output, exit code and start
 * errors. Started() makes the pipes, starts the program and closes the child's pipe ends in the
 * parent. Drain() then reads both streams and reaps the child, after which the tests ask for the
 * exit code.
 */
#include "platform/PipedChild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Watches the child the way a reader thread does, until every byte is read and the child ended.
void Drain(PipedChild& child, std::string& out, std::string& err) {
    bool ended = false;
    for (;;) {
        ASSERT_EQ(child.WaitForEvent(ended), 0);
        bool idle = true;
        for (const PipedChild::Stream stream : {PipedChild::kOutput, PipedChild::kError}) {
            if (!child.IsOpen(stream)) {
                continue;
            }
            // The read asks for exactly the bytes announced, so it must return that many and the
            // whole buffer can be appended.
            const int count = child.Available(stream);
            if (count > 0) {
                idle = false;
                std::vector<char> buffer(static_cast<size_t>(count));
                const ssize_t n = child.Read(stream, buffer.data(), buffer.size());
                ASSERT_EQ(n, count);
                (stream == PipedChild::kOutput ? out : err).append(buffer.data(), buffer.size());
            }
        }
        ended = ended || child.HasEnded();
        if (idle && ended) {
            break;
        }
    }
    child.CloseOutputs();
    child.Reap();
}

// The order matters: the child inherits the pipe ends, and the parent can close its copies only
// after the start. A copy left open would keep the pipe from ever reaching its end. Failures use
// EXPECT because the function returns a reference.
PipedChild& Started(PipedChild& child, const QStringList& arguments) {
    int failedPipe = -1;
    int error = 0;
    EXPECT_TRUE(child.CreatePipes(16384, failedPipe, error));
    SpawnRequest request;
    request.arguments = arguments;
    EXPECT_EQ(child.Start(request), 0);
    child.CloseChildEnds();
    return child;
}

} // namespace

TEST(PipedChild, BothStreamsArriveWholeBeforeTheEnd) {
    PipedChild child;
    // More than one pipe's worth on standard output, written after a pause on standard error.
    Started(child,
            {"/bin/sh", "-c", "printf err >&2; sleep 0.2; head -c 100000 /dev/zero; exit 3"});
    std::string out;
    std::string err;
    Drain(child, out, err);
    // More than the pipe holds, so the child stalls on a full pipe until Drain makes room.
    EXPECT_EQ(out.size(), 100000u);
    EXPECT_EQ(err, "err");
    EXPECT_EQ(child.ExitCode(), 3u);
    EXPECT_FALSE(child.Killed());
}

TEST(PipedChild, KilledChildReportsItsSignal) {
    PipedChild child;
    Started(child, {"/bin/sleep", "20"});
    child.Kill();
    std::string out;
    std::string err;
    Drain(child, out, err);
    EXPECT_TRUE(child.Killed());
    // A death by signal is reported as a shell does it, 128 plus the signal number: SIGKILL is 9,
    // which gives 137.
    EXPECT_EQ(child.ExitCode(), 128u + 9u);
    child.Kill(); // a reaped child is left alone
}

TEST(PipedChild, FailedStartGivesTheErrno) {
    PipedChild child;
    int failedPipe = -1;
    int error = 0;
    ASSERT_TRUE(child.CreatePipes(16384, failedPipe, error));
    SpawnRequest request;
    request.arguments = QStringList{"/nonexistent/program"};
    // A program that cannot be run is an error of Start itself, not an exit code of a child, and
    // no pid is kept.
    EXPECT_EQ(child.Start(request), ENOENT);
    EXPECT_EQ(child.Pid(), 0);
}
