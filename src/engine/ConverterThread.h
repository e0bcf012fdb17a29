#pragma once

#include "engine/JobRate.h"
#include "engine/MediaQueries.h"
#include "engine/VideoConverter.h"
#include "platform/UiHandOver.h"
#include "support/StringWithValue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Identifies a job's row in the job list. The list ignores a handle whose row is gone.
using TJobHandle = quint64;

// The states a worker reports for its job. The job list turns them into its own job states.
enum class TWorkerState : uint8_t {
    Converting,  // started or resumed, and again when the conversion begins
    Paused,      // held by Pause
    Terminating, // told to stop by Abort
    Failed,      // the conversion failed; the report carries the error text
};

// Workers that exist and whose thread body has not yet ended. Changed only on the UI thread.
int ActiveWorkerCount();

// The progress of a position within a duration in whole percent, rounded to the nearest (halves to
// even); above 100 for a position beyond the duration, at most 255. Nothing when the duration is
// unknown (0 or less).
std::optional<int> ProgressPercent(int position, int duration);

// Converts one job on a thread of its own. Made suspended on the UI thread; the owner fills in the
// job, binds the handlers, gives the start priority and calls Resume. The handlers are not changed
// after Resume: the worker's thread reads them. State reports and success are handed to the UI
// thread, which the worker waits for; progress percentages are posted to it.
//
// Ownership: the owner keeps the worker and deletes it on the UI thread, at the earliest in (or
// after) OnEnded. It must not be deleted inside OnStatus or OnConverted, which the worker waits
// for. Deleting a worker that still runs aborts its job quietly and waits for its thread.
class TConverterThread : public QThread {
public:
    // The error text is empty except for Failed.
    using StatusHandler =
        std::function<void(TConverterThread& sender, TWorkerState state, const QString& error)>;
    using NotifyHandler = std::function<void(TConverterThread& sender)>;
    using ProgressHandler = std::function<void(TJobHandle node, int percent)>;
    using RateHandler = std::function<void(TJobHandle node, TJobRate rate)>;

    TConverterThread();
    ~TConverterThread() override;
    TConverterThread(const TConverterThread&) = delete;
    TConverterThread& operator=(const TConverterThread&) = delete;

    TJobHandle Node = 0;
    QString InputFile;
    QString OutputFolder;
    QString OutputName;
    QString Extension; // with its leading point
    // The encoder program; DefaultEncoder() unless set otherwise.
    QString Executable;
    // The input's media information as it was read in this run, if it was: the job then does not
    // ask the encoder for it again while the file keeps the stamp it had.
    std::optional<TReadMediaInfo> ReadInfo;
    // Set by Abort; the job then reports no error.
    std::atomic<bool> Terminating{false};

    // Called on the UI thread; the worker waits for each call.
    StatusHandler OnStatus;
    NotifyHandler OnConverted;
    // Called on the UI thread once the thread body has ended and ActiveWorkerCount is lowered.
    NotifyHandler OnEnded;
    // Receives posted percentages on the UI thread. It is copied into each posted call, so it may
    // run after the worker is gone and must not refer to it.
    ProgressHandler OnProgress;
    // Receives the job's speed and time left, posted like the percentages whenever they change.
    RateHandler OnRate;

    // Appends an option pair; the encoder gets its value.
    void AddParam(const QString& name, const QString& value);

    // Starts a new worker, or lets a paused one go on.
    void Resume();
    // Holds the worker at the next safe point of its wait and stops its encoder until Resume.
    void Pause();
    // Stops the job: kills a running encoder (or the information query before it, so the encoder
    // never starts) and removes its temporary output.
    void Abort();

    // The encoder's priority level (-2 low to 2 high), normal (0) unless set. Set before Resume,
    // it is the level the encoder starts at; SetPriority gives a running encoder the level at
    // once. False when the system refused it, and GetPriority then gives the level in force. Only
    // the UI thread sets it. Virtual so that a test can stand in for a system that refuses levels.
    virtual int GetPriority();
    virtual bool SetPriority(int level);
    // The path of the converted file (the one really written once the job has converted).
    QString GetOutputFile() const;

    bool Paused() const;
    // True once the end has been handled on the UI thread.
    bool Ended() const { return ended_; }

protected:
    void run() override;

private:
    void Body();
    // Runs the step on the UI thread and waits for it.
    void HandToUi(const std::function<void()>& step);
    void ReportStatus(TWorkerState state, const QString& error = {});
    void ProgressStep(int position, int duration);
    void DoneStep();
    void PostPercent(int percent);
    void PostRate(int position, int duration);
    void HoldWhilePaused();
    void HandleEnd();
    void ReleaseCount();

    std::vector<TStringWithValue> parameters_;
    std::unique_ptr<TVideoConverter> converter_;
    std::atomic<int> lastPercent_{0};
    // Used only on the thread that reads the encoder's output.
    QElapsedTimer workClock_;
    TJobRate lastRate_;
    UiHandOver handOver_;

    bool started_ = false;
    bool ended_ = false;
    bool counted_ = false;
    // True while a handed-over step of this worker runs on the UI thread.
    bool inStep_ = false;

    // Pausing: the flag, and the object on the worker's thread that the hold is posted to while
    // the thread waits for the encoder.
    mutable std::mutex pauseLock_;
    std::condition_variable pauseChanged_;
    bool paused_ = false;
    QObject* threadContext_ = nullptr;
};
