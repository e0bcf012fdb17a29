#pragma once

#include "CliArguments.h"

#include <QObject>
#include <memory>

class TJobListModel;
class TScheduler;
class TVideoSettings;

// The catalogue form of the headless converter: the same catalogue, settings, job list and
// scheduler as the window, driven from the command line.
class CatalogueConversion : public QObject {
    Q_OBJECT
public:
    explicit CatalogueConversion(CliArguments arguments);
    ~CatalogueConversion() override;

    // Runs what the command line asks for and returns the exit code.
    int Run();
    // Stops every job quietly (Ctrl+C); Run then returns 130.
    void Interrupt();

private:
    int Prepare();
    int QueueInputs();
    int Convert();
    int Summary() const;

    CliArguments arguments_;
    std::unique_ptr<TVideoSettings> settings_;
    std::unique_ptr<TJobListModel> jobs_;
    std::unique_ptr<TScheduler> scheduler_;
    QString outputFolder_;
    int failedInputs_ = 0;
    bool interrupted_ = false;
};
