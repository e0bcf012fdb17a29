#pragma once

#include "support/StringWithValue.h"

#include <QString>
#include <QStringList>
#include <vector>

class TVideoSettings;

// One conversion the checker runs: the option pairs and extension a conversion job would get.
struct TCheckJob {
    QString Title;
    std::vector<TStringWithValue> Pairs;
    QString Extension;
    bool AudioOff = false;  // the options turn audio off: no audio stream is expected
    bool AudioOnly = false; // an audio format: no video stream is expected
    // Titles of the other profiles that give the same command; their verdict is this job's.
    QStringList SameCommand;
};

// One job per profile of every format, with the profile's values.
std::vector<TCheckJob> ProfileJobs(const TVideoSettings& settings);

// The jobs with one job per distinct command (extension, option values and expectations), in the
// order of their first profiles; the others' titles go to its SameCommand.
std::vector<TCheckJob> DistinctJobs(std::vector<TCheckJob> jobs);

// For every output container, one job per item of each of its options, the other options at the
// values of the first profile built on the container (at their first items when no profile uses
// the container; such containers are named in `unused`). Combinations that give the same options
// as a profile job or an earlier item job are left out.
std::vector<TCheckJob> ItemJobs(const TVideoSettings& settings, QStringList& unused);

// The job's non-empty option values joined by blanks, for messages.
QString OptionsOf(const TCheckJob& job);
