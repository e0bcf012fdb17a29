#include "VideoConverter.h"

#include "engine/OutputParser.h"
#include "platform/CommandLine.h"
#include "platform/EncoderPath.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/RegularFile.h"
#include "support/StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Renames are retried with the next unique name this many times when other jobs take the names.
constexpr int kRenameAttempts = 1000;

// An output counts as cut short when it misses more than this share of the expected length and
// more than kShortMs.
constexpr int64_t kShortPercent = 5;
constexpr int64_t kShortMs = 1000;

// Exit codes above this one stand for a signal that ended the encoder.
constexpr uint32_t kSignalExitBase = 128;
constexpr uint32_t kLastSignal = 64;

// The encoder's own words are kept as the reason of a failure only when a person can read them,
// and only this long.
constexpr qsizetype kMaxReasonChars = 300;

// The unfinished tail of the encoder's output is kept to this size: a progress or error line is
// far shorter, so more is garbage that would otherwise grow without bound.
constexpr qsizetype kMaxPendingBytes = qsizetype{16} * 1024;

// False for a line holding bytes that are not text in the locale's encoding or control characters.
bool IsReadableLine(const QString& line) {
    return std::none_of(line.cbegin(), line.cend(), [](QChar c) {
        return c == QChar::ReplacementCharacter ||
               (c.category() == QChar::Other_Control && c != QLatin1Char('\t'));
    });
}

// Why the encoder could not be started at all, in words, naming it.
QString StartFailure(const QString& executable) {
    const QFileInfo info(executable);
    if (!info.exists()) {
        return FormatText(QStringLiteral("The encoder %s is missing."), {executable});
    }
    if (info.isDir() || !info.isExecutable()) {
        return FormatText(QStringLiteral("The encoder %s is not a program that can be run."),
                          {executable});
    }
    return FormatText(QStringLiteral("The encoder %s cannot be started."), {executable});
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Whether an output of `written` ms holds an input of `expected` ms; true when either is unknown.
bool LengthIsWhole(int64_t expected, int64_t written) {
    if (expected <= 0 || written <= 0) {
        return true; // nothing to compare
    }
    const int64_t missing = expected - written;
    return missing <= kShortMs || missing * 100 <= expected * kShortPercent;
}

// The size in KiB of a statistics line ("size=    102kB" or "Lsize=     13kB"); -1 when it has
// none.
int64_t ReportedKiB(const QString& line) {
    static const QRegularExpression size(QStringLiteral("(?:^|\\s|L)size=\\s*(\\d+)kB"));
    const QRegularExpressionMatch match = size.match(line);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QString FolderOfExecutable(const QString& executable) {
    return WithTrailingBackslash(QFileInfo(executable).absolutePath());
}

} // namespace

bool IsUnfinishedOutputName(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^%1[0-9A-F]{8}(\\..*)?$")
            .arg(QRegularExpression::escape(QLatin1String(kUnfinishedOutputPrefix))));
    return pattern.match(fileName).hasMatch();
}

QStringList UnfinishedFilesOf(const QString& unfinishedOutput) {
    const QFileInfo file(unfinishedOutput);
    if (!IsUnfinishedOutputName(file.fileName())) {
        return {};
    }
    // The prefix and the eight digits, without the extension, as Paths() makes the statistics
    // files' prefix.
    constexpr qsizetype kDigits = 8;
    const qsizetype baseLength =
        static_cast<qsizetype>(std::strlen(kUnfinishedOutputPrefix)) + kDigits;
    const QString base = file.dir().filePath(file.fileName().left(baseLength));
    return QStringList{unfinishedOutput} + PassLogFiles(base + QStringLiteral(".pass")) +
           QStringList{KeptOutputOf(unfinishedOutput)};
}

QString KeptOutputOf(const QString& unfinishedOutput) {
    const QFileInfo file(unfinishedOutput);
    const QString suffix = file.suffix();
    return file.dir().filePath(file.completeBaseName() + QStringLiteral(".kept") +
                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

TVideoConverter::TVideoConverter(Callbacks callbacks)
    : Executable(DefaultEncoder()), callbacks_(std::move(callbacks)),
      runner_(std::make_unique<TCmdRunner>()) {
    runner_->OnErrorOutput = [this](TCmdRunner&, const QByteArray& text) { OnOutputConvert(text); };
    runner_->Runner().SetWatchOnCallingThread(callbacks_.ReadOnOwnThread);
}

TVideoConverter::~TVideoConverter() = default;

QString TVideoConverter::OptionsText() const {
    return ProfileOptionsText(parameters_);
}

QString TVideoConverter::GetArgs() {
    Log(QStringLiteral("TVideoConverter.GetArgs()"));
    const QString args =
        JoinArguments(ConversionArguments(InputFile, parameters_, encoderOutputFile_));
    Log(QStringLiteral("result = ") + args);
    return args;
}

QString TVideoConverter::GetTempOutputFile() {
    return UniqueTempFileName(Extension, EnsureFolder(outputFolder_),
                              QLatin1String(kUnfinishedOutputPrefix));
}

bool TVideoConverter::WasTerminated() {
    return stopRequested_.load() || runner_->WasTerminated();
}

bool TVideoConverter::IsActive() {
    return runner_->IsActive();
}

int TVideoConverter::GetPriority() {
    return runner_->Priority();
}

bool TVideoConverter::SetPriority(int level) {
    return runner_->SetPriority(level);
}

QString TVideoConverter::GetOutputFile() {
    const QString folder = ForceFolder(outputFolder_);
    outputBase_ = folder + ReplaceUnsafeChars(OutputName, '_');
    return UniqueFileName(outputBase_, Extension);
}

void TVideoConverter::SetOutputFolder(const QString& folder) {
    outputFolder_ = folder;
    EnsureFolder(folder);
}

void TVideoConverter::RunCommand(const QString& executable, const QString& parameters,
                                 const QString& folder) {
    Log(QStringLiteral("TVideoConverter.RunCommand()"));
    runner_->Executable = executable;
    runner_->Parameters = parameters;
    runner_->Directory = folder;
    try {
        runner_->Start();
    } catch (const TError&) {
        Fail(StartFailure(executable));
        throw;
    }
    StopIfRequested(*runner_);
    if (callbacks_.OnStarted) {
        callbacks_.OnStarted();
    }
    runner_->Wait();
}

void TVideoConverter::StopIfRequested(TCmdRunner& runner) {
    const std::lock_guard guard(stopLock_);
    if (stopRequested_.load() && runner.IsActive()) {
        try {
            runner.Stop();
        } catch (const TError&) {
            // It ended by itself meanwhile.
        }
    }
}

bool TVideoConverter::EncodeVideoFFMPEG() {
    Log(QStringLiteral("TVideoConverter.EncodeVideoFFMPEG()"));
    stepArguments_ = SplitCommandLine(GetArgs());
    return RunEncoder(stepArguments_);
}

bool TVideoConverter::RunEncoder(const QStringList& arguments) {
    pending_.clear();
    lastErrorLine_.clear();
    writeError_.clear();
    lastTime_ = -1;
    finalReportKiB_ = -1;
    lineLevel_ = TEncoderLevel::Unknown;
    header_.clear();
    headerRead_ = false;
    HeaderInfo.reset();
    RunCommand(Executable, JoinArguments(arguments), FolderOfExecutable(Executable));
    // A last line without its line end.
    if (!pending_.isEmpty()) {
        NoteEncoderLine(QString::fromLocal8Bit(pending_));
        pending_.clear();
    }
    // The wait also ends early when the thread is told to quit; a child still running then has
    // not succeeded.
    const bool result = !runner_->IsActive() && !WasTerminated() && runner_->ExitCode() == 0;
    Log(QStringLiteral("Result = ") + (result ? QStringLiteral("True") : QStringLiteral("False")));
    return result;
}

bool TVideoConverter::HasDuration() {
    return duration_ > 0;
}

void TVideoConverter::ReadDuration() {
    duration_ = 0;
    if (KnownInfo) {
        duration_ = KnownInfo->DurationMSec;
        return;
    }
    TVideoInfo info;
    if (GetVideoInfo(InputFile, info)) {
        duration_ = info.DurationMSec;
    }
}

void TVideoConverter::ResetProgress() {
    lastPosition_ = -1;
    speed_ = 0.0;
}

QString TVideoConverter::LastLine() const {
    const std::lock_guard guard(lastLineLock_);
    return lastLine_;
}

bool TVideoConverter::Prepare() {
    // An input that became a pipe or a device would hold the encoder, and its queue, forever.
    if (const QString problem = SpecialFileProblem(InputFile); !problem.isEmpty()) {
        Fail(problem);
        return false;
    }
    const QString temp = GetTempOutputFile();
    {
        const std::lock_guard guard(stopLock_);
        encoderOutputFile_ = temp;
    }
    outputFile_ = GetOutputFile();
    return true;
}

TJobPaths TVideoConverter::Paths() const {
    const QString base = encoderOutputFile_.left(encoderOutputFile_.size() - Extension.size());
    return {encoderOutputFile_, outputFile_, base + QStringLiteral(".pass")};
}

bool TVideoConverter::RunStep(const TJobStep& step) {
    {
        const std::lock_guard guard(stopLock_);
        encoderOutputFile_ = step.Output;
    }
    if (!step.FinalFile.isEmpty()) {
        outputFile_ = step.FinalFile;
        if (outputBase_.isEmpty()) {
            outputBase_ = step.FinalFile.left(step.FinalFile.size() - Extension.size());
        }
    }
    stepArguments_ = step.Arguments;
    bool result = false;
    if (!stopRequested_.load()) {
        result = RunEncoder(step.Arguments);
        if (!result && !WasTerminated()) {
            Fail(EncoderFailure());
        }
    }
    if (!step.Output.isEmpty()) {
        result = result && CheckOutput() && !WasTerminated();
    }
    if (!step.FinalFile.isEmpty()) {
        result = result && KeepOutput(step.FinalFile);
    }
    ResetProgress();
    return result;
}

bool TVideoConverter::KeepOutput(const QString& finalFile) {
    outputFile_ = finalFile;
    if (outputBase_.isEmpty()) {
        outputBase_ = finalFile.left(finalFile.size() - Extension.size());
    }
    const bool kept = GiveFinalName();
    if (kept && callbacks_.OnDone) {
        callbacks_.OnDone(*this);
    }
    return kept;
}

QString TVideoConverter::RunQueryStep(const TJobStep& step) {
    duration_ = 0;
    if (const QString problem = SpecialFileProblem(InputFile); !problem.isEmpty()) {
        Log(problem);
        return {};
    }
    const QString text = Query(step.Arguments);
    TVideoInfo info;
    if (!text.isEmpty() && ::GetVideoInfo(text, info)) {
        duration_ = info.DurationMSec;
    }
    return text;
}

bool TVideoConverter::Encode() {
    bool result = false;
    Log(QStringLiteral("TVideoConverter.Encode()"));
    try {
        if (!Prepare()) {
            ResetProgress();
            return false;
        }
        ReadDuration();
        // A stop that came during the information query means the encoder is not started.
        if (!stopRequested_.load()) {
            result = EncodeVideoFFMPEG();
            if (!result && !WasTerminated()) {
                Fail(EncoderFailure());
            }
        }
        // The check's own query can be stopped too; a stopped job never succeeds.
        result = result && CheckOutput() && !WasTerminated() && GiveFinalName();
        if (!result) {
            // The encoder has ended, so nothing writes the file any more.
            DeleteFileIfExists(encoderOutputFile_);
        }
    } catch (...) {
        DeleteFileIfExists(encoderOutputFile_);
        ResetProgress();
        throw;
    }
    if (result && callbacks_.OnDone) {
        callbacks_.OnDone(*this);
    }
    ResetProgress();
    return result;
}

void TVideoConverter::Fail(const QString& reason) {
    Log(reason);
    const std::lock_guard guard(lastLineLock_);
    lastLine_ = reason;
}

QString TVideoConverter::EncoderFailure() const {
    if (!writeError_.isEmpty()) {
        return writeError_;
    }
    const uint32_t code = runner_->ExitCode();
    if (code > kSignalExitBase && code <= kSignalExitBase + kLastSignal) {
        const int signal = static_cast<int>(code - kSignalExitBase);
        return FormatText(QStringLiteral("The encoder was ended from outside (signal %s, %s)."),
                          {QString::number(signal), QString::fromLocal8Bit(strsignal(signal))});
    }
    if (!lastErrorLine_.isEmpty()) {
        return lastErrorLine_;
    }
    return FormatText(QStringLiteral("The encoder ended with exit code %s."),
                      {QString::number(code)});
}

QString TVideoConverter::OptionValue(const QString& name) const {
    const QStringList& args = stepArguments_;
    QString value;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == name) {
            value = args.at(i + 1);
        }
    }
    return value;
}

bool TVideoConverter::CheckOutput() {
    // The encoder can exit 0 without having finished the file (a full disk fails only the
    // trailer, or a muxer rewrites its header over a cut file), so its words and the file itself
    // are looked at.
    if (!writeError_.isEmpty()) {
        Fail(writeError_);
        return false;
    }
    if (!QFileInfo(encoderOutputFile_).isFile()) {
        Fail(QStringLiteral("The encoder wrote no output file."));
        return false;
    }
    if (FileSizeOf(encoderOutputFile_) <= 0) {
        Fail(QStringLiteral("The encoder wrote an empty output file."));
        return false;
    }
    if (OutputProvedWhole()) {
        return true;
    }
    QString text = QueryInfo(encoderOutputFile_, {});
    if (!HasStreamInfo(text)) {
        // A raw stream without a header is read only as the format it was written in.
        const QString format = OptionValue(QStringLiteral("-f"));
        if (!format.isEmpty()) {
            text = QueryInfo(encoderOutputFile_, format);
        }
    }
    if (!HasStreamInfo(text)) {
        Fail(QStringLiteral("The output file cannot be read as media."));
        return false;
    }
    TVideoInfo info;
    ::GetVideoInfo(text, info);
    return CheckLength(info);
}

int64_t TVideoConverter::ExpectedLength() const {
    int64_t expected = duration_;
    for (const QString& option : {QStringLiteral("-t"), QStringLiteral("-to")}) {
        qint64 limit = 0;
        if (ReadDurationOption(OptionValue(option), limit)) {
            expected = std::min<int64_t>(expected, limit);
        }
    }
    return expected;
}

bool TVideoConverter::CheckLength(const TVideoInfo& output) {
    const int64_t expected = ExpectedLength();
    // What was written: what the encoder reported, or the file's own duration (which a muxer can
    // only estimate for some formats), whichever is longer.
    const int64_t written = std::max<int64_t>(lastTime_, output.DurationMSec);
    if (LengthIsWhole(expected, written)) {
        return true;
    }
    Fail(FormatText(QStringLiteral("The output ended at %s of %s; the input may be cut short."),
                    {TimeTextTenths(written), TimeTextTenths(expected)}));
    return false;
}

bool TVideoConverter::OutputProvedWhole() const {
    // The encoder prints its final report after it has written the file's trailer and flushed
    // it, with the size of the file as it then is. When it printed nothing else (no error, no
    // warning at this log level), the file still has that size and the position reported is the
    // whole length, nothing is left to ask a second encoder. Anything short of that is asked.
    if (finalReportKiB_ < 0 || !lastErrorLine_.isEmpty()) {
        return false;
    }
    constexpr int64_t kKiB = 1024;
    const int64_t size = FileSizeOf(encoderOutputFile_);
    // The report rounds the size to whole KiB.
    if (size <= 0 || std::abs(size - finalReportKiB_ * kKiB) > kKiB / 2) {
        return false;
    }
    const int64_t expected = ExpectedLength();
    return expected <= 0 || (lastTime_ > 0 && LengthIsWhole(expected, lastTime_));
}

bool TVideoConverter::GiveFinalName() {
    // The final name never replaces a file: when another file took it meanwhile, the next free
    // name is taken.
    int error = 0;
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        if (MoveFileTo(encoderOutputFile_, outputFile_)) {
            return true;
        }
        error = errno;
        if (!QFileInfo::exists(outputFile_)) {
            break;
        }
        outputFile_ = UniqueFileName(outputBase_, Extension);
    }
    Fail(FormatText(QStringLiteral("The converted file cannot be given its name %s: %s"),
                    {outputFile_, QString::fromLocal8Bit(strerror(error))}));
    return false;
}

bool TVideoConverter::GetVideoInfo(const QString& file, TVideoInfo& info) {
    Log(QStringLiteral("TVideoConverter.GetVideoInfo()"));
    // The encoder would wait for a writer of a named pipe, or read a device without end.
    if (const QString problem = SpecialFileProblem(file); !problem.isEmpty()) {
        Log(problem);
        return false;
    }
    const QString text = QueryInfo(file, {});
    if (text.isEmpty()) {
        return false;
    }
    return ::GetVideoInfo(text, info);
}

QString TVideoConverter::QueryInfo(const QString& file, const QString& format) {
    QStringList arguments = MediaQueryArguments(file);
    if (!format.isEmpty()) {
        arguments = QStringList{QStringLiteral("-f"), format} + arguments;
    }
    return Query(arguments);
}

QString TVideoConverter::Query(const QStringList& arguments) {
    const QString text = QString::fromLocal8Bit(Capture(Executable, arguments, true));
    LogFmt(QStringLiteral("GetVideoInfo output: %s"), {text});
    return text;
}

bool TVideoConverter::ReadStreams(const QString& file, TStreamsInfo& streams) {
    if (const QString problem = SpecialFileProblem(file); !problem.isEmpty()) {
        Log(problem);
        return false;
    }
    const QString prober = StreamProberFor(Executable);
    const QFileInfo program(prober);
    if (!program.isFile() || !program.isExecutable()) {
        Log(QStringLiteral("No stream prober at ") + prober);
        return false;
    }
    const QByteArray report =
        Capture(prober, StreamProbeOptions() + MediaQueryArguments(file), false);
    return ParseStreamProbe(report, streams);
}

QByteArray TVideoConverter::Capture(const QString& executable, const QStringList& arguments,
                                    bool fromErrorStream) {
    TCmdRunner query;
    query.Runner().SetWatchOnCallingThread(callbacks_.ReadOnOwnThread);
    query.Executable = executable;
    query.Parameters = JoinArguments(arguments);
    // The query runs at the conversion's level: a job set to low priority stays low throughout.
    query.SetPriority(runner_->Priority());
    {
        const std::lock_guard guard(stopLock_);
        query_ = &query;
    }
    struct Forget {
        TVideoConverter& converter;
        ~Forget() {
            const std::lock_guard guard(converter.stopLock_);
            converter.query_ = nullptr;
        }
    } forget{*this};
    try {
        query.StartCapture(fromErrorStream);
    } catch (const TError&) {
        Fail(StartFailure(executable));
        throw;
    }
    StopIfRequested(query);
    if (callbacks_.OnStarted) {
        callbacks_.OnStarted();
    }
    query.Wait();
    return query.Captured();
}

void TVideoConverter::OnOutputConvert(const QByteArray& chunk) {
    // A line cut between two chunks is joined with its rest, so a cut progress line is never read.
    if (callbacks_.OnOutput) {
        callbacks_.OnOutput(chunk);
    }
    pending_ += chunk;
    const QString text = QString::fromLocal8Bit(pending_);
    Log(QStringLiteral("OnOutputConvert ... ") + QString::fromLocal8Bit(chunk));
    if (TrimControl(text).isEmpty()) {
        pending_.clear();
        return;
    }
    const qsizetype lastEnd = std::max(pending_.lastIndexOf('\r'), pending_.lastIndexOf('\n'));
    const QString complete = QString::fromLocal8Bit(pending_.left(lastEnd + 1));
    const QString tail = QString::fromLocal8Bit(pending_.mid(lastEnd + 1));
    pending_ = pending_.mid(lastEnd + 1);
    if (pending_.size() > kMaxPendingBytes) {
        pending_ = pending_.right(kMaxPendingBytes);
    }

    QString lastComplete;
    qsizetype start = 0;
    for (qsizetype i = 0; i < complete.size(); ++i) {
        const QChar c = complete[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        const QString line = complete.mid(start, i - start);
        const bool crlf = c == '\r' && i + 1 < complete.size() && complete[i + 1] == '\n';
        const QString text = NoteEncoderLine(line, c == '\n');
        if (!TrimControl(text).isEmpty()) {
            lastComplete = text;
        }
        i += crlf ? 1 : 0;
        start = i + 1;
    }
    {
        const std::lock_guard guard(lastLineLock_);
        if (!TrimControl(tail).isEmpty()) {
            lastLine_ = SplitEncoderLevel(tail).Text;
        } else if (!lastComplete.isEmpty()) {
            lastLine_ = lastComplete;
        }
    }
    qint64 position = 0;
    if (!lastComplete.isEmpty() && ParseProgressTime(lastComplete, position)) {
        double speed = 0.0;
        speed_ = ParseProgressSpeed(lastComplete, speed) ? speed : 0.0;
        if (position != lastPosition_ && callbacks_.OnProgress) {
            callbacks_.OnProgress(*this, ClampToInt(position), ClampToInt(duration_));
        }
        lastPosition_ = position;
    }
}

QString TVideoConverter::NoteEncoderLine(const QString& levelled, bool reportEnd) {
    // A line without a level of its own goes on the message of the line before it.
    TEncoderLine split = SplitEncoderLevel(levelled);
    if (split.Level != TEncoderLevel::Unknown) {
        lineLevel_ = split.Level;
    }
    const QString& line = split.Text;
    if (!headerRead_) {
        NoteHeaderLine(line);
    }
    qint64 position = 0;
    if (IsProgressLine(line)) {
        if (ParseProgressTime(line, position)) {
            lastTime_ = position;
        }
        finalReportKiB_ = reportEnd ? ReportedKiB(line) : -1;
        return line;
    }
    const QString text = TrimControl(line);
    // What the encoder only tells about its work (the input's header, its statistics at the end)
    // is no complaint; a run without levels prints complaints only.
    if (text.isEmpty() || (lineLevel_ != TEncoderLevel::Unknown && !IsErrorLevel(lineLevel_))) {
        return line;
    }
    finalReportKiB_ = -1;
    if (text.startsWith(QLatin1String("Last message repeated")) || !IsReadableLine(text)) {
        return line;
    }
    lastErrorLine_ =
        text.size() > kMaxReasonChars ? text.left(kMaxReasonChars) + QStringLiteral("...") : text;
    if (writeError_.isEmpty() && IsOutputWriteError(text)) {
        writeError_ = text;
    }
    return line;
}

void TVideoConverter::NoteHeaderLine(const QString& line) {
    if (!EndsInputHeader(line)) {
        // A header is a few dozen lines; more is not one.
        if (header_.size() < kMaxPendingBytes) {
            header_ += line + QLatin1Char('\n');
        }
        return;
    }
    headerRead_ = true;
    TVideoInfo info;
    if (!HasStreamInfo(header_) || !::GetVideoInfo(header_, info)) {
        return;
    }
    HeaderInfo = info;
    // Known before the first progress line, so that the progress has its whole.
    if (duration_ <= 0) {
        duration_ = info.DurationMSec;
    }
}

void TVideoConverter::AddParam(const TStringWithValue& pair) {
    parameters_.push_back(pair);
}

void TVideoConverter::Pause() {
    runner_->SuspendProcess();
}

void TVideoConverter::Resume() {
    runner_->ResumeProcess();
}

void TVideoConverter::Stop() {
    stopRequested_ = true;
    const std::lock_guard guard(stopLock_);
    if (query_ != nullptr && query_->IsActive()) {
        try {
            query_->Stop();
        } catch (const TError&) {
            // It ended by itself meanwhile.
        }
    }
    if (runner_->IsActive()) {
        try {
            runner_->Stop();
        } catch (const TError&) {
            // It ended by itself meanwhile.
        }
        DeleteFileIfExists(encoderOutputFile_);
    }
}
