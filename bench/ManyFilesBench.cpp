// Many files handed to the running window: a second start of the program (`quorell -url:FILE
// ...`) forwards one `-url:` frame per file over the instance socket, and the window lists them
// and reads each file's media information in the background. Measured: how long until the sender
// had every frame answered, until every row was listed, and until every row carried its
// information (its duration read); the longest time the window's thread answered nothing (a
// 10 ms probe timer's longest lateness); and the memory the process took on above the empty
// window (resident size, peak and at the end).
//
//   quorell-bench-many-files FOLDER [SECONDS]
//
// SECONDS ends the wait for the information early (the queries of 10,000 files take long on a busy
// machine): the rows read by then and the rate are reported. Every file in FOLDER is sent
// (bench/many-files.sh makes 10,000 small clips and runs this). It lives in the application folder,
// where the program and its package are.
#include "catalogue/ProductInfo.h"
#include "joblist/AddedJobsInfo.h"
#include "joblist/JobListModel.h"
#include "settings/Registry.h"
#include "shell/AppCommunicate.h"
#include "shell/ConverterFrame.h"
#include "shell/MainForm.h"
#include "widgets/Dialogs.h"

#include "ResidentMemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Handles events for the given time.
void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double Seconds(qint64 ns) {
    return ns < 0 ? -1 : static_cast<double>(ns) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SECONDS]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QStringList files;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        files << folder.absoluteFilePath(name);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no files in %s\n", argv[1]);
        return 2;
    }

    // A home, settings and instance socket of its own; the sender inherits them.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    const QString run = home.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    Registry().SetFilePath(home.filePath(QStringLiteral("config/registry.reg")));
    InitProductInfo();

    TAppCommunicate communicator(OEMInfo().Product);
    if (communicator.Start({}) != TAppCommunicate::TStart::Primary) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(communicator.ErrorText()));
        return 1;
    }
    TDialogs dialogs;
    TQuorellMainForm form(dialogs, TStartupOptions{});
    form.SetCommunicator(&communicator);
    form.show();
    while (!form.Activated() && !form.StartFailed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (form.StartFailed()) {
        std::fprintf(stderr, "the window did not start\n");
        return 1;
    }
    Settle(1000);
    const double emptyMb = ResidentMb();
    TConverterFrame& frame = form.Frame();
    const TJobListModel& jobs = frame.Jobs();
    const int wanted = static_cast<int>(files.size());

    // The probe: a 10 ms timer; its longest lateness is the longest time nothing was answered.
    QElapsedTimer clock;
    constexpr qint64 kProbeMs = 10;
    qint64 lastTick = 0;
    qint64 longestStallMs = 0;
    int stallsOver100 = 0;
    double peakMb = emptyMb;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 late = now - lastTick - kProbeMs;
        longestStallMs = std::max(longestStallMs, late);
        stallsOver100 += late > 100 ? 1 : 0;
        lastTick = now;
    });
    QTimer memory;
    memory.setInterval(100);
    QObject::connect(&memory, &QTimer::timeout, [&] { peakMb = std::max(peakMb, ResidentMb()); });

    int infos = 0;
    qint64 sentNs = -1;
    qint64 listedNs = -1;
    qint64 readNs = -1;
    QEventLoop loop;
    const auto check = [&] {
        if (listedNs < 0 && jobs.Count() >= wanted) {
            listedNs = clock.nsecsElapsed();
        }
        if (readNs < 0 && infos >= wanted) {
            readNs = clock.nsecsElapsed();
        }
        if (sentNs >= 0 && readNs >= 0) {
            loop.quit();
        }
    };
    QObject::connect(&frame.AddedJobs(), &TAddedJobsInfo::InfoRead, [&] {
        ++infos;
        check();
    });
    QObject::connect(&frame.AddedJobs(), &TAddedJobsInfo::AllRead, check);
    QObject::connect(&jobs, &QAbstractItemModel::rowsInserted, check);

    QStringList arguments;
    arguments.reserve(files.size());
    for (const QString& file : std::as_const(files)) {
        arguments << QStringLiteral("-url:") + file;
    }
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&sender, &QProcess::finished, [&](int code) {
        sentNs = clock.nsecsElapsed();
        if (code != 0) {
            std::fprintf(stderr, "the sender ended with code %d\n", code);
            loop.quit();
        }
        check();
    });
    // Ends the wait at the time given, or a run that hangs; the sender is waited for in any case.
    const int limitSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3600;
    QTimer::singleShot(limitSeconds * 1000, &loop, [&] {
        if (sentNs >= 0 && listedNs >= 0) {
            loop.quit();
        }
    });
    QTimer::singleShot(2 * 3600 * 1000, &loop, &QEventLoop::quit);

    clock.start();
    probe.start();
    memory.start();
    sender.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorell"), arguments);
    loop.exec();
    const qint64 stoppedNs = clock.nsecsElapsed();
    probe.stop();
    memory.stop();
    peakMb = std::max(peakMb, ResidentMb());
    const double endMb = ResidentMb();

    int withDuration = 0;
    for (int row = 0; row < jobs.Count(); ++row) {
        const TTreeViewRecord* record = jobs.Record(jobs.HandleAt(row));
        withDuration += record != nullptr && record->VideoInfo.DurationMSec > 0 ? 1 : 0;
    }
    std::printf("files sent                      %7d\n", wanted);
    std::printf("rows listed                     %7d\n", jobs.Count());
    std::printf("rows with their duration        %7d\n", withDuration);
    std::printf("sender done (all answered)      %7.2f s\n", Seconds(sentNs));
    std::printf("all rows listed                 %7.2f s\n", Seconds(listedNs));
    if (readNs >= 0) {
        std::printf("all information read            %7.2f s\n", Seconds(readNs));
    } else {
        const double rate = infos / Seconds(stoppedNs);
        std::printf("information read (stopped)      %7d rows in %.2f s, %.1f rows/s: all in about "
                    "%.0f s\n",
                    infos, Seconds(stoppedNs), rate, rate > 0 ? wanted / rate : -1.0);
    }
    std::printf("longest stall of the UI thread  %7lld ms (%d over 100 ms)\n",
                static_cast<long long>(longestStallMs), stallsOver100);
    std::printf("resident, empty window          %7.1f MB\n", emptyMb);
    std::printf("above the empty window: peak    %7.1f MB, at the end %.1f MB\n", peakMb - emptyMb,
                endMb - emptyMb);
    form.close();
    return withDuration == infos ? 0 : 1;
}
