#pragma once

#include "CliArguments.h"

#include <QObject>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>

class SignalWatcher;
class TCoreContext;
class TJobListModel;
class TScheduler;
class TVideoSettings;
struct TConversionSetup;

// The headless converter: the same start-up, catalogue, settings, job list and scheduler as the
// window, driven from the command line. The raw form takes the encoder options as given instead
// of a catalogue format's.
class CatalogueConversion : public QObject {
    Q_OBJECT
public:
    // A signal the watcher hears stops whatever phase runs.
    CatalogueConversion(CliArguments arguments, SignalWatcher& watcher);
    ~CatalogueConversion() override;

    // Runs what the command line asks for and returns the exit code.
    int Run();
    // Stops every job quietly (Ctrl+C); Run then returns 128 + the signal's number.
    void Interrupt();

private:
    // Takes the settings of this run from a copy of the given file.
    int UseSettingsFile();
    // The problem as the user knows its files: the settings file named as given, not its copy.
    QString Shown(QString problem) const;
    int Prepare();
    int ChooseFormatAndProfile();
    int ChooseOutput();
    int QueueInputs();
    int Convert();
    // What every job of the run gets; nothing without a format and profile.
    std::optional<TConversionSetup> Setup() const;
    // Prints each job's expected output size and the total.
    int Estimate();
    // Why the run's expected outputs do not fit into the output folder; empty when they fit.
    QString FreeSpaceProblem();
    // Converts what appears in the watched folder until a signal stops the watch.
    int Watch();
    int Summary() const;
    int InterruptedExit() const;

    CliArguments arguments_;
    SignalWatcher& watcher_;
    std::unique_ptr<TCoreContext> core_;
    TVideoSettings* settings_ = nullptr; // the core's catalogue
    std::unique_ptr<TJobListModel> jobs_;
    std::unique_ptr<TScheduler> scheduler_;
    QString outputFolder_;
    // Where each job's log is written; empty: nowhere.
    QString logFolder_;
    // Every job log that was to be written was written.
    bool logsWritten_ = true;
    int failedInputs_ = 0;
    // Where messages and progress go: standard error when standard output carries only the
    // converted files' paths.
    std::FILE* messages_;
    std::unique_ptr<QTemporaryDir> settingsCopy_;
    QString settingsCopyPath_;
};
