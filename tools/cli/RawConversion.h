#pragma once

#include "CliArguments.h"
#include "ProgressBar.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

class TVideoConverter;

// Converts the files of the command line one after another on a worker thread, drawing a progress
// line per file. Stop() (UI thread) ends the running encoder and skips the rest.
class RawConversion : public QObject {
    Q_OBJECT
public:
    RawConversion(CliArguments arguments, QString encoder);
    ~RawConversion() override;

    void Start();
    void Stop();
    int Failed() const { return failed_.load(); }
    bool Stopped() const { return stopped_.load(); }

signals:
    void Finished();

private:
    void ConvertAll();
    bool ConvertOne(const QString& file);

    CliArguments arguments_;
    QString encoder_;
    ProgressBar bar_;
    std::atomic<int> failed_{0};
    std::atomic<bool> stopped_{false};
    std::mutex currentLock_;
    TVideoConverter* current_ = nullptr;
    std::unique_ptr<QThread> thread_;
};
