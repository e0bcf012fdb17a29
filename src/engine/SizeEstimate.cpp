#include "SizeEstimate.h"

#include <QTimer>

// Placeholder until the estimates are built: nothing is known, and sampling fails.

TSizeEstimate EstimateOutputSize(const TVideoInfo& /*info*/,
                                 const std::vector<TStringWithValue>& /*options*/,
                                 const TJobChoices& choices, const QString& /*extension*/) {
    if (choices.TargetBytes > 0) {
        return {TSizeEstimate::TBasis::Target, choices.TargetBytes};
    }
    return {};
}

namespace {

class TNoSampler final : public TSizeSampler {
public:
    void Start() override {
        QTimer::singleShot(0, this, [this] { emit Failed(QStringLiteral("no estimate")); });
    }
    void Cancel() override {}
};

} // namespace

std::unique_ptr<TSizeSampler> MakeEncoderSampler(const TJobRequest& /*request*/) {
    return std::make_unique<TNoSampler>();
}
