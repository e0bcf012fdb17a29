#pragma once

#include "engine/JobWorker.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class TScriptedWorkers;

// A job worker that a test drives: it does nothing by itself, records each command it is given,
// and sends what the test tells it to send. It lives on the UI thread and emits from there; its
// owner receives every signal queued, as from a real worker.
class TScriptedWorker final : public TJobWorker {
    Q_OBJECT

public:
    TScriptedWorker(TScriptedWorkers& workers, TJobRequest request);
    ~TScriptedWorker() override;
    TScriptedWorker(const TScriptedWorker&) = delete;
    TScriptedWorker& operator=(const TScriptedWorker&) = delete;

    void Start() override { Record(QStringLiteral("Start")); }
    void Pause() override { Record(QStringLiteral("Pause")); }
    void Resume() override { Record(QStringLiteral("Resume")); }
    void Terminate() override { Record(QStringLiteral("Terminate")); }
    bool SetPriority(int level) override;
    int Priority() const override { return m_level; }

    const TJobRequest& Request() const { return m_request; }

    // What the worker sends, as a running job would.
    void SendProgress(int percent) { emit ProgressChanged(percent); }
    void SendRate(TJobRate rate) { emit RateChanged(rate); }
    void SendLog(const QString& program, const QStringList& arguments, const QString& output);
    void SendConverted(const QString& outputFile) { emit Converted(outputFile); }
    void SendFailed(const QString& reason) { emit Failed(reason); }
    void SendEnded() { emit Ended(); }
    // The end of a job that converted, as a worker sends it: progress, result, end.
    void Finish();

private:
    void Record(const QString& command);

    TScriptedWorkers& m_workers;
    TJobRequest m_request;
    int m_level = 0;
};

// The scripted workers of one test: the factory to give the scheduler, the worker of each job
// while it lives, and the commands each job's workers were given (kept after they are gone).
class TScriptedWorkers {
public:
    TWorkerFactory Factory();

    // The live worker of a job, or null.
    TScriptedWorker* Of(TJobHandle job) const;
    // Every command the job's workers were given, in order ("Priority 1", "Start", "Pause", ...).
    QStringList Commands(TJobHandle job) const;
    int Made() const { return m_made; }
    int Live() const { return static_cast<int>(m_live.size()); }
    // The highest number of workers alive at once.
    int MostAlive() const { return m_mostAlive; }

    // Whether the system grants a priority level; every level unless set.
    std::function<bool(int level)> Grants;

private:
    friend class TScriptedWorker;

    std::map<TJobHandle, TScriptedWorker*> m_live;
    std::map<TJobHandle, QStringList> m_commands;
    int m_made = 0;
    int m_mostAlive = 0;
};
