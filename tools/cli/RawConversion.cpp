#include "RawConversion.h"

#include "engine/VideoConverter.h"
#include "support/Error.h"
#include "support/FileUtils.h"

#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

void PrintError(const QString& text) {
    std::fprintf(stderr, "quorell-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

RawConversion::RawConversion(CliArguments arguments, QString encoder)
    : arguments_(std::move(arguments)), encoder_(std::move(encoder)),
      bar_(isatty(STDOUT_FILENO) != 0) {}

RawConversion::~RawConversion() {
    if (thread_) {
        thread_->wait();
    }
}

void RawConversion::Start() {
    thread_.reset(QThread::create([this] { ConvertAll(); }));
    connect(thread_.get(), &QThread::finished, this, &RawConversion::Finished);
    thread_->start();
}

void RawConversion::Stop() {
    stopped_ = true;
    const std::lock_guard guard(currentLock_);
    if (current_ != nullptr) {
        current_->Stop();
    }
}

void RawConversion::ConvertAll() {
    for (const QString& name : arguments_.unreadableNames) {
        PrintError(name + QStringLiteral(": the file name is not valid in this system's encoding"));
        ++failed_;
    }
    for (const QString& file : arguments_.files) {
        if (stopped_.load()) {
            ++failed_;
            continue;
        }
        if (!ConvertOne(file)) {
            ++failed_;
        }
    }
}

bool RawConversion::ConvertOne(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        PrintError(file + QStringLiteral(": no such file"));
        return false;
    }
    if (!info.isReadable()) {
        PrintError(file + QStringLiteral(": cannot be read"));
        return false;
    }

    TVideoConverter converter;
    converter.Executable = encoder_;
    converter.InputFile = info.absoluteFilePath();
    converter.SetOutputFolder(arguments_.outputFolder);
    converter.Extension = arguments_.extension;
    converter.OutputName = FileNameWithoutExt(file);
    converter.AddParam({QStringLiteral("options"), arguments_.rawOptions});
    converter.OnProgress = [this](TVideoConverter&, int position, int duration) {
        bar_.Update(position, duration);
    };
    {
        const std::lock_guard guard(currentLock_);
        current_ = &converter;
    }
    bar_.Begin(info.fileName());
    bool ok = false;
    QString error;
    try {
        ok = converter.Encode();
    } catch (const TError& failure) {
        error = failure.Message();
    }
    {
        const std::lock_guard guard(currentLock_);
        current_ = nullptr;
    }
    if (ok) {
        bar_.Finish(QStringLiteral("OK"), converter.OutputFile());
    } else if (converter.WasTerminated()) {
        bar_.Finish(QStringLiteral("Terminated"));
    } else {
        bar_.Finish(QStringLiteral("Error"),
                    error.isEmpty() ? converter.LastLine().trimmed() : error);
    }
    return ok;
}
