#pragma once

#include "CheckJobs.h"
#include "CheckRunner.h"
#include "engine/StreamInfo.h"

#include <QString>
#include <utility>

// Copying the streams that already fit, per profile: the profile's own output (an input that fits
// it exactly) is converted again with stream copying on, through a conversion worker that reads
// the input's streams itself; what the worker copies must be what the decision says, and the
// output must decode cleanly and last as long as the input. A clip no profile may copy the video
// of must be encoded by every profile. Prints one line per job; runs one conversion at a time on
// a local event loop (CheckCopies runs several such checks side by side).
class CopyCheck {
public:
    // `misfit` is the streams of the clip whose video must always be encoded.
    CopyCheck(TCheckSettings settings, TStreamsInfo misfit);

    // Checks the job; `fitting` is its kept output, empty when its conversion failed (then only
    // the misfit clip is decided on).
    void Check(const TCheckJob& job, const QString& fitting);

    int Failed() const { return failed_; }
    // Profiles counted with every profile that gives the same command.
    int Profiles() const { return profiles_; }
    int VideoCopied() const { return videoCopied_; }
    int AudioOnlyCopied() const { return audioOnlyCopied_; }
    QString Summary() const;
    // Adds the other check's counts to these.
    void Add(const CopyCheck& other);

private:
    // Empty when the worker's conversion of the fitting input passes, else why not.
    QString ConvertCopying(const TCheckJob& job, const QString& fitting,
                           const QStringList& expected) const;
    // `verdict` is what is copied ("COPY audio", "ENCODE", ...) and why a stream is encoded.
    void Report(const TCheckJob& job, const std::pair<QString, QString>& verdict,
                const QString& failure);

    TCheckSettings settings_;
    TStreamsInfo misfit_;
    int failed_ = 0;
    int profiles_ = 0;
    int videoCopied_ = 0;
    int audioOnlyCopied_ = 0;
};

// Checks the copying of every job the runner ran with its kept output, `settings.Workers` jobs at
// a time: each check runs on a thread of its own with its own output folder under
// settings.OutputFolder and takes the next job when one ends. Returns the counts of them all.
CopyCheck CheckCopies(const TCheckSettings& settings, const TStreamsInfo& misfit,
                      const CheckRunner& runner);
