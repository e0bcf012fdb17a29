#include "CatalogueConversion.h"

#include "CatalogueChoice.h"
#include "LiveProgress.h"

#include "catalogue/ProductInfo.h"
#include "catalogue/VideoSettings.h"
#include "engine/ConverterThread.h"
#include "engine/VideoConverter.h"
#include "joblist/BatchFiles.h"
#include "joblist/JobListModel.h"
#include "joblist/OptionValues.h"
#include "joblist/Scheduler.h"
#include "settings/Settings.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/XmlLanguage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kInterruptedExit = 130;

int Fail(const QString& text) {
    std::fprintf(stderr, "quorell-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    return 1;
}

} // namespace

CatalogueConversion::CatalogueConversion(CliArguments arguments)
    : arguments_(std::move(arguments)) {}

CatalogueConversion::~CatalogueConversion() {
    // Workers go before the list they report to.
    scheduler_.reset();
    jobs_.reset();
}

void CatalogueConversion::Interrupt() {
    interrupted_ = true;
    if (scheduler_) {
        scheduler_->TerminateAllQuiet();
    }
}

int CatalogueConversion::Run() {
    if (const int failed = Prepare(); failed != 0) {
        return failed;
    }
    if (arguments_.mode == CliArguments::Mode::List) {
        std::fputs(CatalogueListing(*settings_).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (const int failed = QueueInputs(); failed != 0) {
        return failed;
    }
    if (!arguments_.saveBatch.isEmpty()) {
        try {
            if (SaveBatch(*jobs_, arguments_.saveBatch) == TBatchResult::NotABatchName) {
                return Fail(arguments_.saveBatch +
                            QStringLiteral(": a batch list ends in .xml or .txt"));
            }
        } catch (const TError& error) {
            return Fail(error.Message());
        }
        std::printf("%d jobs written to %s\n", jobs_->Count(),
                    arguments_.saveBatch.toLocal8Bit().constData());
        return failedInputs_ == 0 ? 0 : 1;
    }
    return Convert();
}

int CatalogueConversion::Prepare() {
    try {
        InitProductInfo();
        if (!XMLLanguage().LoadLanguage(ReadLanguageSetting())) {
            XMLLanguage().LoadLanguage(QStringLiteral("English"));
        }
        settings_ = CreateVideoSettings();
    } catch (const std::exception& error) {
        return Fail(ExceptionMessage(error));
    }
    RestoreConvOptionsValues(*settings_);
    if (arguments_.mode == CliArguments::Mode::List) {
        return 0;
    }

    if (QString error = ChooseFormat(*settings_, arguments_.format); !error.isEmpty()) {
        return Fail(error);
    }
    TVideoFormat& format = *settings_->CurrentFormat;
    if (!arguments_.profile.isEmpty()) {
        if (QString error = ChooseProfile(format, arguments_.profile); !error.isEmpty()) {
            return Fail(error);
        }
    }
    if (format.SelectedProfile == nullptr) {
        format.SelectedProfile = format.DefaultProfile;
    }
    if (format.SelectedProfile == nullptr) {
        return Fail(format.GetDisplayName() + QStringLiteral(" has no profile"));
    }
    for (const QString& set : arguments_.sets) {
        if (QString error = ApplyOptionItem(*settings_, *format.SelectedProfile, set);
            !error.isEmpty()) {
            return Fail(error);
        }
    }

    const QString encoder = ApplicationFolder() + QStringLiteral("ffmpeg");
    if (!QFileInfo(encoder).isExecutable()) {
        return Fail(QStringLiteral("the encoder is missing: ") + encoder);
    }
    outputFolder_ = arguments_.outputFolder.isEmpty()
                        ? ReadOutputFolderSetting()
                        : QFileInfo(arguments_.outputFolder).absoluteFilePath();
    if (arguments_.saveBatch.isEmpty()) {
        ForceFolder(outputFolder_);
        const QFileInfo output(outputFolder_);
        if (!output.isDir() || !output.isWritable()) {
            return Fail(QStringLiteral("cannot write to the output folder: ") + outputFolder_);
        }
    }
    SetConverterThreads(arguments_.threads.value_or(ReadConverterThreadsSetting()));
    SetConverterPriority(arguments_.priority.value_or(ReadConverterPrioritySetting()));
    return 0;
}

int CatalogueConversion::QueueInputs() {
    jobs_ = std::make_unique<TJobListModel>(XMLLanguage());
    for (const QString& name : arguments_.unreadableNames) {
        Fail(name + QStringLiteral(": the file name is not valid in this system's encoding"));
        ++failedInputs_;
    }
    for (const QString& file : arguments_.files) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable()) {
            Fail(file + (info.exists() ? QStringLiteral(": cannot be read")
                                       : QStringLiteral(": no such file")));
            ++failedInputs_;
            continue;
        }
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = info.absoluteFilePath();
        // A saved list carries the media information. A conversion reads it in each job anyway,
        // so it is not asked for twice.
        if (!arguments_.saveBatch.isEmpty()) {
            try {
                TVideoConverter probe;
                probe.GetVideoInfo(record->Filename, record->VideoInfo);
            } catch (const TError& error) {
                return Fail(error.Message());
            }
        }
        record->Status = jobs_->StatusText(TJobStatus::Ready);
        jobs_->AddRecordToList(std::move(record));
    }
    for (const QString& batch : arguments_.batches) {
        try {
            switch (LoadBatch(*jobs_, batch)) {
            case TBatchResult::Done:
                break;
            case TBatchResult::Corrupt:
                Fail(batch + QStringLiteral(": ") +
                     XMLLanguage().Text(QStringLiteral("cSWrongBatch")));
                ++failedInputs_;
                break;
            case TBatchResult::NotABatchName:
                return Fail(batch + QStringLiteral(": a batch list ends in .xml or .txt"));
            }
        } catch (const TError& error) {
            Fail(error.Message());
            ++failedInputs_;
        }
    }
    if (jobs_->Count() == 0) {
        return Fail(QStringLiteral("nothing to convert"));
    }
    return 0;
}

int CatalogueConversion::Convert() {
    scheduler_ = std::make_unique<TScheduler>(
        *jobs_, [this] { return TakeConversionSetup(*settings_, outputFolder_); });
    connect(scheduler_.get(), &TScheduler::PriorityRefused, this,
            [](TJobHandle, const QString& text) { Fail(text); });
    LiveProgress progress(*jobs_, isatty(STDOUT_FILENO) != 0);
    bool finished = false;
    connect(scheduler_.get(), &TScheduler::OutputPanelEnabled, this, [&finished](bool enabled) {
        if (enabled && ActiveWorkerCount() == 0) {
            finished = true;
            QCoreApplication::quit();
        }
    });
    const TVideoFormat& format = *settings_->CurrentFormat;
    std::printf("Converting %d jobs to %s, profile %s, into %s (%d at a time)\n", jobs_->Count(),
                format.GetDisplayName().toLocal8Bit().constData(),
                format.SelectedProfile->Name.toLocal8Bit().constData(),
                outputFolder_.toLocal8Bit().constData(), ConverterThreads());
    std::fflush(stdout);
    if (!scheduler_->ConvertAll()) {
        return Fail(QStringLiteral("no output format to convert to"));
    }
    if (!finished) {
        QCoreApplication::exec();
    }
    progress.Clear();
    return Summary();
}

int CatalogueConversion::Summary() const {
    int ok = 0;
    int failed = 0;
    int terminated = 0;
    for (int row = 0; row < jobs_->Count(); ++row) {
        switch (jobs_->StatusAt(row)) {
        case TJobStatus::OK:
            ++ok;
            break;
        case TJobStatus::Error:
            ++failed;
            break;
        case TJobStatus::Terminated:
            ++terminated;
            break;
        default:
            break;
        }
    }
    const int notRun = jobs_->Count() - ok - failed - terminated;
    std::printf("%d converted, %d failed, %d terminated, %d not converted\n", ok,
                failed + failedInputs_, terminated, notRun);
    if (interrupted_) {
        return kInterruptedExit;
    }
    return ok == jobs_->Count() && failedInputs_ == 0 ? 0 : 1;
}
