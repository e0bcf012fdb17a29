#include "JobPlan.h"

#include "platform/CommandLine.h"
#include "support/StringUtils.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// The shares of a plan's steps: a media query is quick next to any conversion.
constexpr int kQueryWeight = 0;
constexpr int kConversionWeight = 100;
constexpr int kPassWeight = 50;

QString Absolute(const QString& file) {
    return QFileInfo(file).absoluteFilePath();
}

QStringList PassArguments(const QString& input, const QStringList& profileArguments, int pass,
                          const QString& prefix) {
    QStringList arguments{QStringLiteral("-i"), Absolute(input),         QStringLiteral("-y"),
                          QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-stats")};
    arguments += profileArguments;
    arguments +=
        {QStringLiteral("-pass"), QString::number(pass), QStringLiteral("-passlogfile"), prefix};
    return arguments;
}

// The two runs of a two-pass conversion with the profile's arguments.
void AddPasses(TJobPlan& plan, const QString& input, const QStringList& profileArguments,
               const TJobPaths& paths) {
    const QStringList logs = PassLogFiles(paths.PassLogPrefix);
    // The first pass writes the same container as the second, so that the muxer hands the encoder
    // the same frames in both (it may repeat some), which its statistics must match; only the
    // statistics count, and the second pass writes the file anew.
    QStringList first = PassArguments(input, profileArguments, 1, paths.PassLogPrefix);
    first += {QStringLiteral("-an"), paths.TempOutput};
    plan.Steps.push_back(
        {TStepRole::FirstPass, first, logs + QStringList{paths.TempOutput}, {}, {}, kPassWeight});
    QStringList second = PassArguments(input, profileArguments, 2, paths.PassLogPrefix);
    second << paths.TempOutput;
    plan.Steps.push_back({TStepRole::SecondPass, second, QStringList{paths.TempOutput} + logs,
                          paths.TempOutput, paths.FinalOutput, kPassWeight});
}

// The plan of a job that fills a target size: the video in two passes at the rate that fills it
// (the audio copied when it fits, or encoded at a known rate), or the sound alone in one run at
// that rate; no step when the target cannot be met.
TJobPlan WithTargetPlan(TJobPlan plan, const QString& input, const TVideoInfo& info,
                        QStringList profileArguments, const TJobChoices& choices,
                        const TJobPaths& paths) {
    const QString extension = QLatin1Char('.') + QFileInfo(paths.FinalOutput).suffix();
    if (choices.CopyStreams && !info.Streams.All.empty()) {
        // The decision sees what the runs get: the video's quality gives way to a rate, so a
        // quality option does not keep the sound from being copied.
        const QStringList rated = WithTargetBitrate(profileArguments, QStringLiteral("-b:v"), 1);
        plan.Streams = DecideStreamFit(info.Streams, rated, extension, MeasuredFitLimits());
        for (TStreamFit& fit : plan.Streams) {
            if (fit.Kind == TStreamKind::Video && fit.Copy) {
                fit.Copy = false;
                fit.Reason = QStringLiteral("video encoded: the output is to fill a size");
            }
        }
    }
    const TTargetPlan target = PlanTargetSize(info, profileArguments, plan.Streams, extension,
                                              choices.TargetBytes, choices.TargetAim);
    if (!target.Ok) {
        plan.Refusal = target.Refusal;
        return plan;
    }
    plan.Target = target.Rate;
    if (target.Rate.Option == QStringLiteral("-b:a")) {
        // Sound alone: one run, at the rate; a copy would keep the input's size.
        for (TStreamFit& fit : plan.Streams) {
            if (fit.Copy) {
                fit.Copy = false;
                fit.Reason = QStringLiteral("audio encoded: the output is to fill a size");
            }
        }
        plan.Steps.push_back({TStepRole::Conversion,
                              ConversionArguments(input, TargetArguments(profileArguments, target),
                                                  paths.TempOutput),
                              {paths.TempOutput},
                              paths.TempOutput,
                              paths.FinalOutput,
                              kConversionWeight});
        return plan;
    }
    profileArguments = CopyStreamArguments(profileArguments, plan.Streams);
    AddPasses(plan, input, TargetArguments(profileArguments, target), paths);
    return plan;
}

} // namespace

int TJobPlan::TotalWeight() const {
    int total = 0;
    for (const TJobStep& step : Steps) {
        total += std::max(step.Weight, 0);
    }
    return total;
}

int TJobPlan::Percent(std::size_t step, double fraction) const {
    const int total = TotalWeight();
    if (total <= 0) {
        return 0;
    }
    double done = 0;
    for (std::size_t i = 0; i < Steps.size() && i <= step; ++i) {
        const double share = std::max(Steps[i].Weight, 0);
        done += i < step ? share : share * std::clamp(fraction, 0.0, 1.0);
    }
    return static_cast<int>(std::lround(done * 100 / total));
}

QStringList PassLogFiles(const QString& prefix) {
    return {prefix + QStringLiteral("-0.log"), prefix + QStringLiteral("-0.log.mbtree")};
}

QString ProfileOptionsText(const std::vector<TStringWithValue>& options) {
    QString text;
    for (const TStringWithValue& pair : options) {
        if (!pair.Value.isEmpty()) {
            text += ' ' + pair.Value;
        }
    }
    return TrimControl(text);
}

QStringList ConversionArguments(const QString& input, const std::vector<TStringWithValue>& options,
                                const QString& output) {
    return ConversionArguments(input, SplitCommandLine(ProfileOptionsText(options)), output);
}

QStringList ConversionArguments(const QString& input, const QStringList& profileArguments,
                                const QString& output) {
    // Each line of the encoder's output carries its level, so that its complaints are told from
    // the input's header lines, which tell the input's duration and streams before the first
    // progress line.
    QStringList arguments{QStringLiteral("-i"),    Absolute(input),
                          QStringLiteral("-y"),    QStringLiteral("-hide_banner"),
                          QStringLiteral("-v"),    QStringLiteral("level+info"),
                          QStringLiteral("-stats")};
    arguments += profileArguments;
    arguments << output;
    return arguments;
}

bool NeedsMediaQuery(const TJobChoices& choices) {
    return choices.CopyStreams || choices.TwoPass || choices.TargetBytes > 0;
}

QStringList MediaQueryArguments(const QString& file) {
    return {QStringLiteral("-i"), Absolute(file)};
}

TJobPlan MakeJobPlan(const TPlanInput& input, const std::vector<TStringWithValue>& options,
                     const TJobChoices& choices, const TJobPaths& paths) {
    TJobPlan plan;
    if (!input.Info && NeedsMediaQuery(choices)) {
        plan.Steps.push_back(
            {TStepRole::MediaQuery, MediaQueryArguments(input.File), {}, {}, {}, kQueryWeight});
    }
    QStringList profileArguments = SplitCommandLine(ProfileOptionsText(options));
    if (choices.TargetBytes > 0) {
        if (!input.Info) {
            return plan; // the query tells the duration, and the plan is made anew
        }
        return WithTargetPlan(std::move(plan), input.File, *input.Info, profileArguments, choices,
                              paths);
    }
    if (!choices.TwoPass) {
        if (choices.CopyStreams && input.Info && !input.Info->Streams.All.empty()) {
            const QString extension = QLatin1Char('.') + QFileInfo(paths.FinalOutput).suffix();
            plan.Streams = DecideStreamFit(input.Info->Streams, profileArguments, extension,
                                           MeasuredFitLimits());
            profileArguments = CopyStreamArguments(profileArguments, plan.Streams);
        }
        plan.Steps.push_back({TStepRole::Conversion,
                              ConversionArguments(input.File, profileArguments, paths.TempOutput),
                              {paths.TempOutput},
                              paths.TempOutput,
                              paths.FinalOutput,
                              kConversionWeight});
        return plan;
    }
    AddPasses(plan, input.File, profileArguments, paths);
    return plan;
}

QString JoinArguments(const QStringList& arguments) {
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments) {
        quoted << QuoteArgument(argument);
    }
    return quoted.join(' ');
}
