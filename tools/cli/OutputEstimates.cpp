/*
 * Works out how large each job's output will be before anything is converted, then turns the
 * results into printable lines, a total and a free space check. Run takes a first estimate per row
 * and, where the basis is Samples, may replace its bytes by running sample encodes in a nested
 * event loop. Stop, called from a handler inside that loop, ends the running samples through
 * cancel_ and blocks later ones through stopped_. The free functions work on Run's results and
 * take Bytes above 0 as the mark of a known size.
 */
#include "OutputEstimates.h"

#include "joblist/JobListModel.h"
#include "support/ByteSize.h"

#include <QEventLoop>
#include <QFileInfo>

namespace {

QString BasisName(TSizeEstimate::TBasis basis) {
    switch (basis) {
    case TSizeEstimate::TBasis::Bitrate:
        return QStringLiteral("bitrate");
    case TSizeEstimate::TBasis::Samples:
        return QStringLiteral("samples");
    case TSizeEstimate::TBasis::Target:
        return QStringLiteral("target");
    case TSizeEstimate::TBasis::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString UnknownFiles(int count) {
    return count == 1 ? QStringLiteral("1 file of unknown size")
                      : QStringLiteral("%1 files of unknown size").arg(count);
}

} // namespace

// The job list is held by reference and must outlive this object.
OutputEstimates::OutputEstimates(const TJobListModel& jobs, TConversionSetup setup, QString encoder)
    : jobs_(jobs), setup_(std::move(setup)), encoder_(std::move(encoder)) {}

// stopped_ is not reset, so later rows and later runs keep their estimate without samples.
void OutputEstimates::Stop() {
    stopped_ = true;
    if (cancel_) {
        cancel_();
    }
}

std::vector<TFileEstimate> OutputEstimates::Run(const TSampleWanted& sample) {
    std::vector<TFileEstimate> estimates;
    for (int row = 0; row < jobs_.Count(); ++row) {
        const TTreeViewRecord* record = jobs_.RecordAt(row);
        const TJobRequest request = JobRequestOf(*record, jobs_.HandleAt(row), setup_, encoder_);
        TFileEstimate estimate;
        estimate.File = record->Filename;
        const TEstimateParts parts =
            EstimateParts(record->VideoInfo, setup_.Options, setup_.Choices, setup_.Extension);
        estimate.Estimate =
            EstimateOutputSize(record->VideoInfo, setup_.Options, setup_.Choices, setup_.Extension);
        estimate.Problem = parts.Reason;
        if (parts.Basis == TSizeEstimate::TBasis::Samples) {
            estimate.Problem = QStringLiteral("constant quality, not sampled");
            // After a stop the callback is not asked again; the reason set above then stays.
            if (!stopped_ && sample(request)) {
                const std::unique_ptr<TSizeSampler> sampler = MakeEncoderSampler(request, 0);
                QEventLoop loop;
                QObject::connect(sampler.get(), &TSizeSampler::Estimated, &loop,
                                 [&estimate, &loop](qint64 bytes) {
                                     estimate.Estimate.Bytes = bytes;
                                     estimate.Problem.clear();
                                     loop.quit();
                                 });
                QObject::connect(sampler.get(), &TSizeSampler::Failed, &loop,
                                 [&estimate, &loop](const QString& reason) {
                                     estimate.Problem = QStringLiteral("samples failed: ") + reason;
                                     loop.quit();
                                 });
                // Holds references to locals of this pass, so it must be emptied before they go
                // out of scope.
                cancel_ = [&sampler, &loop] {
                    sampler->Cancel();
                    loop.quit();
                };
                sampler->Start();
                // A quit before exec has no effect, so a stop during Start would leave exec
                // waiting.
                if (!stopped_) {
                    loop.exec();
                }
                cancel_ = {};
                // A stop that came before cancel_ was set, for example inside sample, had nothing
                // to cancel, though Start has run since.
                if (stopped_) {
                    sampler->Cancel();
                }
            }
        }
        estimates.push_back(std::move(estimate));
    }
    return estimates;
}

QString EstimateLine(const TFileEstimate& estimate) {
    const QString name = QFileInfo(estimate.File).fileName();
    // The same test as in TotalOf, so a line and the total agree on what is unknown.
    if (estimate.Estimate.Bytes <= 0) {
        return QStringLiteral("%1: size unknown (%2)").arg(name, estimate.Problem);
    }
    return QStringLiteral("%1: %2 (%3)")
        .arg(name, EstimatedSizeText(estimate.Estimate.Bytes), BasisName(estimate.Estimate.Basis));
}

TEstimateTotal TotalOf(const std::vector<TFileEstimate>& estimates) {
    TEstimateTotal total;
    for (const TFileEstimate& estimate : estimates) {
        if (estimate.Estimate.Bytes > 0) {
            total.Bytes += estimate.Estimate.Bytes;
        } else {
            ++total.Unknown;
        }
    }
    return total;
}

QString TotalLine(const TEstimateTotal& total) {
    QString line = QStringLiteral("Total: ") + EstimatedSizeText(total.Bytes);
    if (total.Unknown > 0) {
        line += QStringLiteral(" (%1)").arg(UnknownFiles(total.Unknown));
    }
    return line;
}

QString FreeSpaceProblem(const TEstimateTotal& total, std::optional<int64_t> free,
                         const QString& folder) {
    // An exact fit passes: 100 bytes needed and 100 free gives no problem.
    if (!free || total.Bytes <= *free) {
        return {};
    }
    QString text = QStringLiteral("the outputs need about %1, but %2 has only %3 free")
                       .arg(ByteSizeText(total.Bytes), folder, ByteSizeText(*free));
    if (total.Unknown > 0) {
        text += QStringLiteral(" (%1 counted as 0)").arg(UnknownFiles(total.Unknown));
    }
    return text + QStringLiteral("; nothing converted (--force converts anyway)");
}
