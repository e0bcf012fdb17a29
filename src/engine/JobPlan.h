#pragma once

#include "engine/StreamFit.h"
#include "engine/TargetSize.h"
#include "engine/VideoInfo.h"
#include "support/StringWithValue.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// What one encoder run of a job does.
enum class TStepRole : uint8_t {
    MediaQuery, // reads the input's media information
    Conversion, // converts the input into the output in one run
    FirstPass,  // the analysing run of a two-pass conversion; writes only its statistics
    SecondPass, // the run of a two-pass conversion that writes the output
    Sample,     // converts a short part of the input
};

// One encoder run of a job's plan.
struct TJobStep {
    TStepRole Role = TStepRole::Conversion;
    // The encoder's arguments, without the program.
    QStringList Arguments;
    // Every file the run writes that the job does not keep under that name; all are removed when
    // the job ends, however it ends.
    QStringList TempFiles;
    // The file whose content is the run's result and is checked when it ends (one of TempFiles);
    // empty when the run writes no media.
    QString Output;
    // The name the job wants for Output once it is whole; empty for a run whose output is not the
    // job's result. The name really given is the next free one when this one is taken by then.
    QString FinalFile;
    // The step's share of the job's progress, relative to the other steps' weights.
    int Weight = 0;

    bool operator==(const TJobStep&) const = default;
};

struct TJobPlan {
    std::vector<TJobStep> Steps;
    // What the conversion does with each stream the output gets, when streams that fit are to be
    // copied and the input's streams are known; empty otherwise.
    std::vector<TStreamFit> Streams;
    // For a job that fills a target size: the rate of the run that writes the output, which a
    // corrected run replaces when the output misses the target.
    std::optional<TTargetRate> Target;
    // Why the job cannot be done as asked, in words; the plan then has no steps after its media
    // query.
    QString Refusal;

    int TotalWeight() const;
    // The job's progress in percent when the steps before `step` are done and `step` is at
    // `fraction` (0 to 1) of its work.
    int Percent(std::size_t step, double fraction) const;
};

// The input as the plan sees it.
struct TPlanInput {
    QString File;
    // The input's media information when it is known; a media query step comes first otherwise,
    // when the plan needs it (NeedsMediaQuery).
    std::optional<TVideoInfo> Info;
};

// What the user chose for the job beyond the profile's options.
struct TJobChoices {
    // Two encoder runs: an analysing first pass, then the one that writes the output.
    bool TwoPass = false;
    // A one-run conversion copies the input's streams that already are what the options would
    // make of them (when the input's streams are known) and encodes the rest.
    bool CopyStreams = false;
    // The size the output is to fill, in bytes; 0 for none. The video is then encoded in two
    // passes at the bitrate that fills it after the audio and the container's overhead.
    int64_t TargetBytes = 0;
    // The share of the target the first run aims at; tests aim over it to see a corrected run.
    double TargetAim = kTargetAim;
};

// Where the job writes: chosen before the plan is made, so that the plan is a plain value.
struct TJobPaths {
    QString TempOutput;  // the unfinished output, in the output folder
    QString FinalOutput; // the name the finished output is to get
    // The first pass's statistics files start with this (the encoder adds "-0.log" and more).
    QString PassLogPrefix;
};

// The statistics files the encoder's codecs write for a first pass with the prefix.
QStringList PassLogFiles(const QString& prefix);

// The profile's options as one text: every non-empty value after one blank, trimmed.
QString ProfileOptionsText(const std::vector<TStringWithValue>& options);

// The arguments of a conversion of `input` with the options into `output`.
QStringList ConversionArguments(const QString& input, const std::vector<TStringWithValue>& options,
                                const QString& output);

// The same with the profile's options already split into arguments.
QStringList ConversionArguments(const QString& input, const QStringList& profileArguments,
                                const QString& output);

// Whether a job of an input whose media information is unknown reads it before it converts: the
// streams decide what is copied, and a two-pass or target-size plan needs the duration first.
// Otherwise the conversion's own output tells the duration and streams
// (TVideoConverter::HeaderInfo).
bool NeedsMediaQuery(const TJobChoices& choices);

// The arguments of a media query of the file.
QStringList MediaQueryArguments(const QString& file);

// The plan of a job. Nothing runs: the steps only describe the encoder runs.
TJobPlan MakeJobPlan(const TPlanInput& input, const std::vector<TStringWithValue>& options,
                     const TJobChoices& choices, const TJobPaths& paths);

// The arguments as one command line that SplitCommandLine gives back unchanged.
QString JoinArguments(const QStringList& arguments);
