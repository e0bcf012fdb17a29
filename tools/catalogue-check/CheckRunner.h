#pragma once

#include "CheckJobs.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TVideoConverter;

// A reference clip and what ffprobe read from it.
struct TClip {
    QString Name;
    QString Path;
    double Duration = 0;
};

struct TCheckSettings {
    QString Ffprobe;
    QString OutputFolder;
    int Workers = 2;
    int TimeoutSeconds = 300; // a conversion running longer is stopped and fails
};

// Runs the jobs on worker threads, each conversion through TVideoConverter, while the caller's
// thread runs the event loop (the encoder's runner hands its steps to that thread). Prints one
// line per job as it ends and emits Finished when all are done.
class CheckRunner : public QObject {
    Q_OBJECT
public:
    CheckRunner(std::vector<TCheckJob> jobs, TClip video, TClip audio, TCheckSettings settings);
    ~CheckRunner() override;
    CheckRunner(const CheckRunner&) = delete;
    CheckRunner& operator=(const CheckRunner&) = delete;

    void Start();
    int Passed() const { return passed_.load(); }
    int Failed() const { return failed_.load(); }

signals:
    void Finished();

private:
    struct Slot {
        std::mutex lock;
        TVideoConverter* current = nullptr;
        QElapsedTimer started;
        bool timedOut = false;
    };

    void Work(Slot& slot);
    // Empty when the output passes, else why it does not.
    QString Check(const TCheckJob& job, const TClip& clip, Slot& slot, std::size_t index);
    void StopOverdue();
    void Report(const TCheckJob& job, const QString& failure, double seconds);

    std::vector<TCheckJob> jobs_;
    TClip video_;
    TClip audio_;
    TCheckSettings settings_;
    std::atomic<std::size_t> next_{0};
    std::atomic<int> passed_{0};
    std::atomic<int> failed_{0};
    std::atomic<int> done_{0};
    std::mutex printLock_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::unique_ptr<QThread>> threads_;
    int running_ = 0;
    QTimer watchdog_;
};
