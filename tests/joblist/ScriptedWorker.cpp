/*
 * Registers each scripted worker with its TScriptedWorkers for as long as it lives and logs its
 * commands there under the job's handle. The factory makes one worker per request, Of() finds the
 * live one, and Commands() still answers after it is deleted. The TScriptedWorkers object must
 * therefore outlive both its workers and the factory's function, which hold on to it.
 */
#include "ScriptedWorker.h"

#include <algorithm>

TScriptedWorker::TScriptedWorker(TScriptedWorkers& workers, TJobRequest request)
    : m_workers(workers), m_request(std::move(request)) {
    m_workers.m_live[m_request.Job] = this;
    ++m_workers.m_made;
    // Taken after registering, so the new worker is included.
    m_workers.m_mostAlive = std::max(m_workers.m_mostAlive, m_workers.Live());
}

TScriptedWorker::~TScriptedWorker() {
    Record(QStringLiteral("Deleted"));
    // Another worker for the same job may have taken over the entry; only the worker's own is
    // erased.
    if (const auto found = m_workers.m_live.find(m_request.Job);
        found != m_workers.m_live.end() && found->second == this) {
        m_workers.m_live.erase(found);
    }
}

void TScriptedWorker::Record(const QString& command) {
    m_workers.m_commands[m_request.Job].push_back(command);
}

bool TScriptedWorker::SetPriority(int level) {
    Record(QStringLiteral("Priority %1").arg(level));
    // A refused level stays in the log but leaves m_level as it was.
    if (m_workers.Grants && !m_workers.Grants(level)) {
        return false;
    }
    m_level = level;
    return true;
}

void TScriptedWorker::SendLog(const QString& program, const QStringList& arguments,
                              const QString& output) {
    emit LogCommand(program, arguments);
    emit LogText(output);
}

void TScriptedWorker::Finish() {
    emit ProgressChanged(100);
    emit Converted(m_request.OutputFolder + '/' + m_request.OutputName + m_request.Extension);
    emit Ended();
}

TWorkerFactory TScriptedWorkers::Factory() {
    return [this](const TJobRequest& request) -> std::unique_ptr<TJobWorker> {
        return std::make_unique<TScriptedWorker>(*this, request);
    };
}

TScriptedWorker* TScriptedWorkers::Of(TJobHandle job) const {
    const auto found = m_live.find(job);
    return found == m_live.end() ? nullptr : found->second;
}

QStringList TScriptedWorkers::Commands(TJobHandle job) const {
    const auto found = m_commands.find(job);
    return found == m_commands.end() ? QStringList() : found->second;
}
