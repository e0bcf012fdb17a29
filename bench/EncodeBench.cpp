// Whole-job cost of the video converter against running the same encoder commands directly (with
// the input's information read when the file was added, and without), and the CPU the program
// itself uses while it only waits for an encoder.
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

    // What the add of the file read; a job added through the window or the headless converter
    // starts with it.
    TVideoInfo added;
    {
        TVideoConverter reader;
        reader.Executable = kEncoder;
        if (!reader.GetVideoInfo(clip, added)) {
            std::fprintf(stderr, "The clip cannot be read\n");
            return 1;
        }
    }
    const auto encode = [&](int run, bool known) {
        TVideoConverter converter;
        converter.Executable = kEncoder;
        converter.InputFile = clip;
        if (known) {
            converter.KnownInfo = added;
        }
        converter.SetOutputFolder(dir.filePath(QStringLiteral("engine%1%2").arg(run).arg(known)));
        converter.Extension = ".mp4";
        converter.OutputName = "clip";
        converter.AddParam({"options", options});
        QElapsedTimer timer;
        timer.start();
        if (!EncodeOnWorker(converter)) {
            std::fprintf(stderr, "Encode failed: %s\n", qPrintable(converter.LastLine()));
            return -1.0;
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };

    // The contenders take turns in each round, so a machine that others share disturbs them alike.
    std::vector<double> query;
    std::vector<double> conversion;
    std::vector<double> known;
    std::vector<double> cold;
    for (int i = 0; i < repeats; ++i) {
        const QString out = dir.filePath(QStringLiteral("direct%1.mp4").arg(i));
        QElapsedTimer timer;
        timer.start();
        RunDirect({"-i", clip});
        query.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        RunDirect({"-i", clip, "-y", "-v", "error", "-stats", "-c:v", "libx264", "-preset",
                   "veryfast", "-c:a", "aac", out});
        conversion.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        known.push_back(encode(i, true));
        cold.push_back(encode(i, false));
        if (known.back() < 0 || cold.back() < 0) {
            return 1;
        }
    }
    const double q = Median(query);
    const double c = Median(conversion);
    const double k = Median(known);
    const double n = Median(cold);
    const auto line = [](const char* label, double ms) {
        std::printf("  %-54s %8.1f ms\n", label, ms);
    };
    std::printf("10 s 640x360 clip, median of %d runs\n", repeats);
    line("the conversion command alone:", c);
    line("an information query alone:", q);
    line("Encode, the information read when the file was added:", k);
    line("  fixed cost per job above the conversion command:", k - c);
    line("Encode, the information not read before:", n);
    line("  above the query and the conversion commands:", n - q - c);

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
