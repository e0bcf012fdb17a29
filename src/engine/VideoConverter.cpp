#include "VideoConverter.h"

#include "engine/OutputParser.h"
#include "platform/CommandLine.h"
#include "platform/EncoderPath.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"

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

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

QString FolderOfExecutable(const QString& executable) {
    return WithTrailingBackslash(QFileInfo(executable).absolutePath());
}

} // namespace

TVideoConverter::TVideoConverter()
    : Executable(DefaultEncoder()), runner_(std::make_unique<TCmdRunner>()) {
    runner_->OnErrorOutput = [this](TCmdRunner&, const QByteArray& text) { OnOutputConvert(text); };
}

TVideoConverter::~TVideoConverter() = default;

QString TVideoConverter::OptionsText() const {
    QString options;
    for (const TStringWithValue& pair : parameters_) {
        if (!pair.Value.isEmpty()) {
            options += ' ' + pair.Value;
        }
    }
    return TrimControl(options);
}

QString TVideoConverter::GetArgs() {
    Log(QStringLiteral("TVideoConverter.GetArgs()"));
    const QString args = FormatText(QStringLiteral("-i %s -y -v error -stats %s %s"),
                                    {QuoteArgument(QFileInfo(InputFile).absoluteFilePath()),
                                     OptionsText(), QuoteArgument(encoderOutputFile_)});
    Log(QStringLiteral("result = ") + args);
    return args;
}

QString TVideoConverter::GetTempOutputFile() {
    return UniqueTempFileName(Extension, EnsureFolder(outputFolder_));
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
    runner_->Start();
    StopIfRequested(*runner_);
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
    pending_.clear();
    lastErrorLine_.clear();
    writeError_.clear();
    lastTime_ = -1;
    RunCommand(Executable, GetArgs(), FolderOfExecutable(Executable));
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

bool TVideoConverter::Encode() {
    bool result = false;
    Log(QStringLiteral("TVideoConverter.Encode()"));
    try {
        encoderOutputFile_ = GetTempOutputFile();
        outputFile_ = GetOutputFile();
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
    if (result && OnDone) {
        OnDone(*this);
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
    const QStringList args = SplitCommandLine(OptionsText());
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

bool TVideoConverter::CheckLength(const TVideoInfo& output) {
    // The length expected: the input's, or less when the options ask for less.
    int64_t expected = duration_;
    for (const QString& option : {QStringLiteral("-t"), QStringLiteral("-to")}) {
        qint64 limit = 0;
        if (ReadDurationOption(OptionValue(option), limit)) {
            expected = std::min<int64_t>(expected, limit);
        }
    }
    // What was written: what the encoder reported, or the file's own duration (which a muxer can
    // only estimate for some formats), whichever is longer.
    const int64_t written = std::max<int64_t>(lastTime_, output.DurationMSec);
    if (expected <= 0 || written <= 0) {
        return true; // nothing to compare
    }
    const int64_t missing = expected - written;
    if (missing <= kShortMs || missing * 100 <= expected * kShortPercent) {
        return true;
    }
    Fail(FormatText(QStringLiteral("The output ended at %s of %s; the input may be cut short."),
                    {TimeTextTenths(written), TimeTextTenths(expected)}));
    return false;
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
    const QString text = QueryInfo(file, {});
    if (text.isEmpty()) {
        return false;
    }
    return ::GetVideoInfo(text, info);
}

QString TVideoConverter::QueryInfo(const QString& file, const QString& format) {
    TCmdRunner query;
    query.Executable = Executable;
    query.Parameters = QStringLiteral("-i ") + QuoteArgument(QFileInfo(file).absoluteFilePath());
    if (!format.isEmpty()) {
        query.Parameters.prepend(QStringLiteral("-f ") + QuoteArgument(format) + ' ');
    }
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
    query.StartCapture(true);
    StopIfRequested(query);
    query.Wait();
    const QString text = QString::fromLocal8Bit(query.Captured());
    LogFmt(QStringLiteral("GetVideoInfo output: %s"), {text});
    return text;
}

void TVideoConverter::OnOutputConvert(const QByteArray& chunk) {
    // A line cut between two chunks is joined with its rest, so a cut progress line is never read.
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

    QString lastComplete;
    const QStringList lines = complete.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        NoteEncoderLine(line);
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!TrimControl(*it).isEmpty()) {
            lastComplete = *it;
            break;
        }
    }
    {
        const std::lock_guard guard(lastLineLock_);
        if (!TrimControl(tail).isEmpty()) {
            lastLine_ = tail;
        } else if (!lastComplete.isEmpty()) {
            lastLine_ = lastComplete;
        }
    }
    qint64 position = 0;
    if (!lastComplete.isEmpty() && ParseProgressTime(lastComplete, position)) {
        double speed = 0.0;
        speed_ = ParseProgressSpeed(lastComplete, speed) ? speed : 0.0;
        if (position != lastPosition_ && OnProgress) {
            OnProgress(*this, ClampToInt(position), ClampToInt(duration_));
        }
        lastPosition_ = position;
    }
}

void TVideoConverter::NoteEncoderLine(const QString& line) {
    qint64 position = 0;
    if (IsProgressLine(line)) {
        if (ParseProgressTime(line, position)) {
            lastTime_ = position;
        }
        return;
    }
    const QString text = TrimControl(line);
    if (text.isEmpty() || text.startsWith(QLatin1String("Last message repeated"))) {
        return;
    }
    lastErrorLine_ = text;
    if (writeError_.isEmpty() && IsOutputWriteError(text)) {
        writeError_ = text;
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
