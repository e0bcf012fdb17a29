#pragma once

#include "CheckJobs.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class TJobWorker;

// A reference clip and what ffprobe read from it.
struct TClip {
    QString Name;
    QString Path;
    double Duration = 0;
};

struct TCheckSettings {
    QString Encoder;
    QString Ffprobe;
    QString OutputFolder;
    int Workers = 2;
    int TimeoutSeconds = 300; // a conversion running longer is stopped and fails
    // A passing job's last output stays in the output folder (see KeptOutput) instead of going.
    bool KeepOutputs = false;
};

// Runs the jobs with conversion workers, the way the job list does, at most Workers at once, on
// the caller's event loop. Prints one line per job as it ends and emits Finished when all are done.
class CheckRunner : public QObject {
    Q_OBJECT
public:
    CheckRunner(std::vector<TCheckJob> jobs, TClip video, TClip audio, TCheckSettings settings);
    ~CheckRunner() override;
    CheckRunner(const CheckRunner&) = delete;
    CheckRunner& operator=(const CheckRunner&) = delete;

    void Start();
    int Passed() const { return passed_; }
    int Failed() const { return failed_; }
    const std::vector<TCheckJob>& Jobs() const { return jobs_; }
    // The output kept of the job at `index` when it passed (KeepOutputs); empty otherwise. An
    // audio job keeps its conversion of the audio clip, the others that of the video clip.
    QString KeptOutput(std::size_t index) const { return kept_.at(index); }

signals:
    void Finished();

private:
    // One job on the way: the clip being converted and the worker converting it.
    struct Run {
        std::size_t index = 0;
        bool audioClip = false; // the second conversion of an audio job
        QElapsedTimer started;
        std::unique_ptr<TJobWorker> worker;
        QTimer deadline;
        bool timedOut = false;
        bool converted = false;
        QString output;
        QString error;
    };

    void StartNext();
    void Convert(Run& run);
    void Ended(Run& run);
    // Empty when the output passes, else why it does not.
    QString Verdict(const Run& run) const;
    void Report(const TCheckJob& job, const QString& failure, double seconds);

    std::vector<TCheckJob> jobs_;
    TClip video_;
    TClip audio_;
    TCheckSettings settings_;
    std::size_t next_ = 0;
    int passed_ = 0;
    int failed_ = 0;
    int done_ = 0;
    std::vector<std::unique_ptr<Run>> running_;
    std::vector<QString> kept_;
};
