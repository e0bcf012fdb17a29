// How quickly the end of a child that exits at once is noticed: the process runner against a bare
// posix_spawn + waitpid of the same program.
#include "engine/CmdRunner.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

const char* const kProgram = "/bin/true";

void BM_PosixSpawnWaitpid(benchmark::State& state) {
    for (auto _ : state) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(kProgram), nullptr}; // NOLINT
        if (posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_PosixSpawnWaitpid)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CmdRunnerStartWait(benchmark::State& state) {
    TCmdRunner runner;
    runner.Executable = QString::fromLatin1(kProgram);
    for (auto _ : state) {
        runner.Start();
        runner.Wait();
    }
}
BENCHMARK(BM_CmdRunnerStartWait)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
