#include "VideoConverter.h"

#include "engine/OutputParser.h"
#include "platform/CommandLine.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace {

// Renames are retried with the next unique name this many times when other jobs take the names.
constexpr int kRenameAttempts = 1000;

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

QString FolderOfExecutable(const QString& executable) {
    return WithTrailingBackslash(QFileInfo(executable).absolutePath());
}

} // namespace

TVideoConverter::TVideoConverter()
    : Executable(ApplicationFolder() + QStringLiteral("ffmpeg")),
      runner_(std::make_unique<TCmdRunner>()) {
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
    const QString args = FormatText(QStringLiteral("-i %s -y -v 10 -stats %s %s"),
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
    RunCommand(Executable, GetArgs(), FolderOfExecutable(Executable));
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
        }
        if (WasTerminated()) {
            // The encoder has ended, so nothing writes the file any more.
            DeleteFileIfExists(encoderOutputFile_);
        } else if (result) {
            result = CheckOutput();
            if (result) {
                GiveFinalName();
            } else {
                DeleteFileIfExists(encoderOutputFile_);
            }
        }
    } catch (...) {
        ResetProgress();
        throw;
    }
    if (result && OnDone) {
        OnDone(*this);
    }
    ResetProgress();
    return result;
}

bool TVideoConverter::CheckOutput() {
    // The encoder can exit 0 without having finished the file (a full disk fails only the
    // trailer), so the file itself is looked at.
    QString problem;
    if (!QFileInfo(encoderOutputFile_).isFile()) {
        problem = QStringLiteral("The encoder wrote no output file.");
    } else if (FileSizeOf(encoderOutputFile_) <= 0) {
        problem = QStringLiteral("The encoder wrote an empty output file.");
    } else {
        TVideoInfo info;
        const bool readable = GetVideoInfo(encoderOutputFile_, info);
        if (!readable || (HasDuration() && info.DurationMSec <= 0)) {
            problem = QStringLiteral("The output file cannot be read as media.");
        }
    }
    if (problem.isEmpty()) {
        return true;
    }
    Log(problem);
    const std::lock_guard guard(lastLineLock_);
    lastLine_ = problem;
    return false;
}

void TVideoConverter::GiveFinalName() {
    if (!QFileInfo(encoderOutputFile_).isFile()) {
        return;
    }
    // The final name never replaces a file: when another file took it meanwhile, the next free
    // name is taken.
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        if (MoveFileTo(encoderOutputFile_, outputFile_)) {
            return;
        }
        if (!QFileInfo::exists(outputFile_)) {
            break;
        }
        outputFile_ = UniqueFileName(outputBase_, Extension);
    }
    // The rename failed for another reason: the result keeps its temporary name.
    outputFile_ = encoderOutputFile_;
}

bool TVideoConverter::GetVideoInfo(const QString& file, TVideoInfo& info) {
    Log(QStringLiteral("TVideoConverter.GetVideoInfo()"));
    TCmdRunner query;
    query.Executable = Executable;
    query.Parameters = QStringLiteral("-i ") + QuoteArgument(QFileInfo(file).absoluteFilePath());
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
    const QByteArray& captured = query.Captured();
    const QString text = QString::fromLocal8Bit(captured);
    LogFmt(QStringLiteral("GetVideoInfo output: %s"), {text});
    if (text.isEmpty()) {
        return false;
    }
    return ::GetVideoInfo(text, info);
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
        if (position != lastPosition_ && OnProgress) {
            OnProgress(*this, ClampToInt(position), ClampToInt(duration_));
        }
        lastPosition_ = position;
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
