// Whole-job cost of the video converter against running the same encoder commands directly, and
// the CPU the program itself uses while it only waits for an encoder.
//
//   quorell-bench-encode [REPEATS]
#include "engine/VideoConverter.h"
#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");

// Runs the encoder with the arguments, its output thrown away; returns the exit code.
int RunDirect(const QStringList& args) {
    std::vector<QByteArray> bytes{kEncoder.toLocal8Bit()};
    for (const QString& a : args) {
        bytes.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double CpuSecondsOfThisProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs Encode on a worker thread while this (UI) thread handles the hand-overs.
bool EncodeOnWorker(TVideoConverter& converter) {
    bool ok = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { ok = converter.Encode(); }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    const QString options = QStringLiteral("-c:v libx264 -preset veryfast -c:a aac");
    RunDirect({"-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=10", "-f", "lavfi",
               "-i", "sine=duration=10", "-c:v", "libx264", "-c:a", "aac", clip});

    std::vector<double> direct;
    std::vector<double> conversionOnly;
    std::vector<double> engine;
    std::vector<double> check;
    for (int i = 0; i < repeats; ++i) {
        const QString out = dir.filePath(QStringLiteral("direct%1.mp4").arg(i));
        QElapsedTimer timer;
        timer.start();
        RunDirect({"-i", clip});
        QElapsedTimer conversion;
        conversion.start();
        RunDirect({"-i", clip, "-y", "-v", "error", "-stats", "-c:v", "libx264", "-preset",
                   "veryfast", "-c:a", "aac", out});
        conversionOnly.push_back(static_cast<double>(conversion.nsecsElapsed()) / 1e6);
        QElapsedTimer query;
        query.start();
        RunDirect({"-i", out});
        check.push_back(static_cast<double>(query.nsecsElapsed()) / 1e6);
        direct.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        TVideoConverter converter;
        converter.Executable = kEncoder;
        converter.InputFile = clip;
        converter.SetOutputFolder(dir.filePath("engine"));
        converter.Extension = ".mp4";
        converter.OutputName = "clip";
        converter.AddParam({"options", options});
        timer.restart();
        if (!EncodeOnWorker(converter)) {
            std::fprintf(stderr, "Encode failed: %s\n", qPrintable(converter.LastLine()));
            return 1;
        }
        engine.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const double d = Median(direct);
    const double e = Median(engine);
    std::printf("10 s 640x360 clip, median of %d runs\n", repeats);
    std::printf("  direct commands (query + conversion + check): %8.1f ms\n", d);
    std::printf("  TVideoConverter::Encode:                      %8.1f ms\n", e);
    std::printf("  ratio engine / direct:                        %8.3f\n", e / d);
    std::printf("  fixed cost per job (Encode - conversion run): %8.1f ms\n",
                e - Median(conversionOnly));
    std::printf("  of which the engine's own overhead:           %8.1f ms\n", e - d);
    std::printf("  output check (one query of the output):       %8.1f ms\n", Median(check));

    // CPU of this process while it only waits for a 10 s encode held to real time.
    TVideoConverter waiting;
    waiting.Executable = kEncoder;
    waiting.InputFile = clip;
    waiting.SetOutputFolder(dir.filePath("wait"));
    waiting.Extension = ".mp4";
    waiting.OutputName = "clip";
    waiting.AddParam({"options", "-vf realtime -c:v mpeg4 -c:a aac"});
    const double cpuBefore = CpuSecondsOfThisProcess();
    QElapsedTimer wall;
    wall.start();
    EncodeOnWorker(waiting);
    const double cpu = CpuSecondsOfThisProcess() - cpuBefore;
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf("waiting on a %.1f s encode: %.1f ms CPU in this process = %.2f %% of a core\n",
                seconds, cpu * 1000.0, 100.0 * cpu / seconds);
    return 0;
}
