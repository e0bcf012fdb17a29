#pragma once

#include "engine/JobPlan.h"
#include "engine/JobRate.h"
#include "engine/MediaQueries.h"
#include "support/StringWithValue.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Identifies a job's row in the job list. The list ignores a handle whose row is gone.
using TJobHandle = quint64;

// Everything a worker needs for its job, fixed when the worker is made.
struct TJobRequest {
    TJobHandle Job = 0;
    QString InputFile;
    // The input's media information as it was read in this run, if it was: the job does not ask
    // the encoder for it again while the file keeps the stamp it had.
    std::optional<TReadMediaInfo> ReadInfo;
    QString OutputFolder;
    QString OutputName; // without folder and extension
    QString Extension;  // with its leading point
    // The profile's options, in order; the encoder gets every non-empty value.
    std::vector<TStringWithValue> Options;
    // The encoder program; DefaultEncoder() when empty.
    QString Executable;
    // What the user chose beyond the profile's options.
    TJobChoices Choices;
};

// Converts one job: runs the steps of its plan in order on a thread of its own. Made by its owner
// on the UI thread, which connects to its signals before Start and calls every command; nothing
// else is set from outside after it is made. Every signal is emitted from the worker's thread and
// reaches the owner queued, in the order in which things happened: progress, rate and log text as
// they come, then at most one of Converted or Failed, and Ended last. A job told to terminate
// sends neither Converted nor Failed.
//
// Ownership: the owner deletes the worker on the UI thread, at the earliest when Ended has been
// received (it may do so in its slot for Ended). Deleting a worker that still runs stops its job
// quietly, removes its unfinished files and waits for its thread.
class TJobWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts the job. Called once.
    virtual void Start() = 0;
    // Stops the running step's encoder until Resume, and holds the job before its next step.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Stops the job: kills the running step's encoder (a paused one too), starts no further step
    // and removes the job's unfinished files.
    virtual void Terminate() = 0;
    // The encoder's priority level (-2 low to 2 high), normal (0) unless set. A level set before
    // Start is the one every step's encoder starts at; later it is given to the running encoder at
    // once and to the later steps' encoders. False when the system refused it; Priority() then
    // gives the level in force.
    virtual bool SetPriority(int level) = 0;
    virtual int Priority() const = 0;

signals:
    // The whole job's progress in percent (the steps' shares weighted), 0 to 100.
    void ProgressChanged(int percent);
    // The job's speed and time left, whenever they change.
    void RateChanged(TJobRate rate);
    // More of the job's log: each step's command (as TJobLog::AddCommand writes it) and the
    // encoder's output as it came.
    void LogCommand(const QString& program, const QStringList& arguments);
    void LogText(const QString& text);
    // The job is about to write its output under this unfinished name (see UnfinishedFilesOf),
    // before its first step runs; sent once, and only by a job that writes an output.
    void Writing(const QString& unfinishedOutput);
    // What the conversion does with each stream, in words ("video copied: ..."), once decided;
    // sent only when the job copies streams that fit and the input's streams are known.
    void StreamsChosen(const QStringList& reasons);
    // The input's media information as the conversion read it, for a job that started without
    // it; sent at most once, before the progress it is the whole of.
    void InfoRead(const TVideoInfo& info);
    // One step of several ended well; `step` counts from 0.
    void StepDone(int step);
    // The last step ended well: the path of the file the job wrote.
    void Converted(const QString& outputFile);
    // A step failed: why, in words (the failing step's reason, its encoder's last words).
    void Failed(const QString& reason);
    // Nothing more comes from the worker; its thread has ended.
    void Ended();
};

// Makes the worker of a job; the scheduler is given one, tests a scripted one.
using TWorkerFactory = std::function<std::unique_ptr<TJobWorker>(const TJobRequest& request)>;
