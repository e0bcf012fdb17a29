#pragma once

#include "engine/CmdRunner.h"
#include "engine/JobPlan.h"
#include "engine/OutputParser.h"
#include "engine/VideoInfo.h"
#include "support/StringWithValue.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The encoder writes into the output folder under "quorell-unfinished-", eight upper-case
// hexadecimal digits and the output extension; only a converted file gets its final name. A run
// that was killed outright leaves such files behind, and a later run knows them by this name.
inline constexpr char kUnfinishedOutputPrefix[] = "quorell-unfinished-";

// True for a file name (without its folder) of that form.
bool IsUnfinishedOutputName(const QString& fileName);

// Every file a job may have written for the unfinished output at this path: the output itself,
// the first pass's statistics files beside it and an output kept while a size is aimed at. Empty
// when the path's file name is not of the form above, so a file the program did not name is never
// taken for one.
QStringList UnfinishedFilesOf(const QString& unfinishedOutput);

// Where a job that fills a target size keeps an output under the target, written as the
// unfinished output at this path, while it runs again for a closer one.
QString KeptOutputOf(const QString& unfinishedOutput);

// Drives the encoder for one input file: asks it for the file's media information, runs the
// conversion into a temporary file in the output folder while turning its output into progress,
// checks the result and gives the file its final, unique name.
class TVideoConverter {
public:
    using ProgressHandler =
        std::function<void(TVideoConverter& sender, int position, int duration)>;
    using DoneHandler = std::function<void(TVideoConverter& sender)>;

    // What the converter tells its owner, fixed when it is made. Each is called on the thread that
    // reads the encoder's output: the UI thread, or the converting thread with ReadOnOwnThread.
    struct Callbacks {
        // A progress line: the position and the input's duration in ms.
        ProgressHandler OnProgress;
        // The conversion succeeded; OutputFile() holds the path really written.
        DoneHandler OnDone;
        // Each chunk of the encoder's standard error during a conversion, as it came.
        std::function<void(const QByteArray& chunk)> OnOutput;
        // On the converting thread, right after an encoder (or an information query) started.
        std::function<void()> OnStarted;
        // The thread that converts also starts the encoder, reads its output and runs the
        // handlers, instead of handing the reads to the UI thread.
        bool ReadOnOwnThread = false;
    };

    TVideoConverter() : TVideoConverter(Callbacks{}) {}
    explicit TVideoConverter(Callbacks callbacks);
    virtual ~TVideoConverter();
    TVideoConverter(const TVideoConverter&) = delete;
    TVideoConverter& operator=(const TVideoConverter&) = delete;

    // The encoder program; DefaultEncoder() unless set otherwise.
    QString Executable;
    QString InputFile;
    QString OutputName;
    QString Extension; // with its leading point
    // The input's media information when it was read already in this run (and the file is
    // unchanged since): the conversion then asks the encoder for it no more.
    std::optional<TVideoInfo> KnownInfo;
    // What the last conversion's own output told of its input (the header lines before its
    // progress), when it printed them with levels; its duration is the progress's whole when
    // nothing was known before. Written on the thread that reads the output.
    std::optional<TVideoInfo> HeaderInfo;

    // The conversion parameters: input, options, temporary output.
    virtual QString GetArgs();
    // A free temporary path in the output folder, named as IsUnfinishedOutputName knows.
    virtual QString GetTempOutputFile();
    virtual bool WasTerminated();
    virtual bool IsActive();
    // The encoder's priority level in force.
    virtual int GetPriority();
    // False when the system refused the level; the one in force then stays.
    virtual bool SetPriority(int level);
    // Chooses the final output path: the safe output name in the output folder, made unique.
    virtual QString GetOutputFile();
    virtual void RunCommand(const QString& executable, const QString& parameters,
                            const QString& folder);
    virtual bool EncodeVideoFFMPEG();
    virtual bool HasDuration();
    virtual void ReadDuration();
    virtual void ResetProgress();
    virtual void SetOutputFolder(const QString& folder);

    // Converts the input. True on success, when OnDone has been called and OutputFile() holds the
    // path really written. Errors of starting the encoder are raised as TError.
    bool Encode();

    // The steps of a plan, for a caller that runs the plan itself. Prepare refuses an input that
    // is no regular file and chooses the temporary and final paths; false after giving the
    // reason to Fail (LastLine()).
    bool Prepare();
    TJobPaths Paths() const;
    // Runs a step that converts (any role but a media query): the encoder with the step's
    // arguments, its output read as progress; then the step's Output checked and given its
    // FinalFile name. True when all of that succeeded; OnDone is called for a step with a final
    // name. Removes no file; errors of starting the encoder are raised as TError.
    bool RunStep(const TJobStep& step);
    // Gives the output of the step that ran last the name `finalFile` (the next free one when it
    // is taken), for a caller that looks at the output before keeping it; OnDone is called. False
    // after giving the reason to Fail.
    bool KeepOutput(const QString& finalFile);
    // Runs a media query step and reads the input's duration from it (0 when it gives none).
    // Returns what the encoder printed.
    QString RunQueryStep(const TJobStep& step);
    // Runs the information query for a file and parses it.
    bool GetVideoInfo(const QString& file, TVideoInfo& info);
    // Runs the stream prober beside the encoder on a file and reads its report into `streams`.
    // False, with `streams` untouched, when the prober is missing or gave no report.
    bool ReadStreams(const QString& file, TStreamsInfo& streams);
    // Handles one chunk of the encoder's standard error during the conversion.
    void OnOutputConvert(const QByteArray& chunk);
    void AddParam(const TStringWithValue& pair);
    void Pause();
    void Resume();
    // Stops the conversion (or the information query before it) and removes the temporary file.
    void Stop();

    QString OutputFolder() const { return outputFolder_; }
    QString OutputFile() const { return outputFile_; }
    QString EncoderOutputFile() const { return encoderOutputFile_; }
    int64_t Duration() const { return duration_; }
    // The speed of the last progress line, as a multiple of real time; 0 when it gave none. Read
    // it in OnProgress, which is called on the thread that reads the output.
    double Speed() const { return speed_; }
    // The encoder's last words; after a failed Encode, why it failed, in words.
    QString LastLine() const;

    // The options string: every non-empty value, each after one blank, trimmed.
    QString OptionsText() const;

private:
    // Each returns false after giving the reason to Fail.
    bool CheckOutput();
    bool CheckLength(const TVideoInfo& output);
    // True when the encoder's own final report and the file on disk prove the output whole.
    bool OutputProvedWhole() const;
    // The length the output should have: the input's, or less when the options ask for less.
    int64_t ExpectedLength() const;
    bool GiveFinalName();
    void Fail(const QString& reason);
    // Why the encoder's run failed: its own words when it had any.
    QString EncoderFailure() const;
    // `reportEnd` is true for a line ended by a lone line feed: the encoder ends only its final
    // report that way, its running statistics with a carriage return. Returns the line without
    // its level tag.
    QString NoteEncoderLine(const QString& levelled, bool reportEnd = false);
    // A line before the conversion's first progress line: the input's header is read from them.
    void NoteHeaderLine(const QString& line);
    // What an information query prints about the file, read as the given format when one is given.
    QString QueryInfo(const QString& file, const QString& format);
    // What the encoder prints when run with the arguments, which it is expected to end with a
    // complaint (an information query).
    QString Query(const QStringList& arguments);
    // Runs a program with the arguments to its end and returns what it wrote to one stream.
    QByteArray Capture(const QString& executable, const QStringList& arguments,
                       bool fromErrorStream);
    // Runs the encoder with the arguments; true when it ended well by itself.
    bool RunEncoder(const QStringList& arguments);
    // The value of the last option of that name in the running step's arguments; empty when none.
    QString OptionValue(const QString& name) const;

    Callbacks callbacks_;
    // The arguments of the step that runs or ran last.
    QStringList stepArguments_;

    std::unique_ptr<TCmdRunner> runner_;
    std::vector<TStringWithValue> parameters_;
    QString outputFolder_;
    QString outputFile_;
    QString outputBase_;
    // Written on the converting thread under stopLock_, which Stop reads it under.
    QString encoderOutputFile_;
    int64_t duration_ = 0;
    int64_t lastPosition_ = -1;
    double speed_ = 0.0;
    QByteArray pending_;
    // The encoder's lines other than progress, for the reason of a failure.
    QString lastErrorLine_;
    QString writeError_;
    int64_t lastTime_ = -1; // the last position the encoder reported
    // The level of the line read last; a line without one continues its message.
    TEncoderLevel lineLevel_ = TEncoderLevel::Unknown;
    // The input's header lines of the running conversion, until its end was read.
    QString header_;
    bool headerRead_ = false;
    // The output size in KiB of the encoder's final report; -1 before it came.
    int64_t finalReportKiB_ = -1;
    mutable std::mutex lastLineLock_;
    QString lastLine_;

    // Stop sets the flag first, then ends what runs under the lock; a run that starts checks the
    // flag under the lock right after its start, so a stop is never missed between the two.
    void StopIfRequested(TCmdRunner& runner);

    std::mutex stopLock_;
    TCmdRunner* query_ = nullptr; // an information query in progress
    std::atomic<bool> stopRequested_{false};
};
