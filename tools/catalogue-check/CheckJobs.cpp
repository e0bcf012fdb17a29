/*
 * Turns a catalogue into the list of conversions to check. ProfileJobs makes one job per profile,
 * DistinctJobs merges those that would run alike, and ItemJobs adds jobs for option items that no
 * profile's command covers. All jobs go through MakeJob, so options and audio flags are worked out
 * the same way everywhere. Jobs are told apart by JobKey, not by title.
 */
#include "CheckJobs.h"

#include "catalogue/ProfileOptions.h"
#include "catalogue/VideoSettings.h"
#include "support/StringUtils.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

// Compares whole words between spaces: "-an" is found in "-sn -an" but not in "-anx".
bool HasSwitch(const std::vector<TStringWithValue>& pairs, const QString& name) {
    for (const TStringWithValue& pair : pairs) {
        if (pair.Value.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(name)) {
            return true;
        }
    }
    return false;
}

// An audio format removes video, or its container offers no video option at all.
bool IsAudioOnly(const TOutputFormat& container, const std::vector<TStringWithValue>& pairs) {
    if (HasSwitch(pairs, QStringLiteral("-vn"))) {
        return true;
    }
    for (const TParam& param : container) {
        // An option without a category is passed over and does not count as video. A container
        // with no options at all thus ends up as audio only.
        if (param.Category != nullptr &&
            SameTextAscii(param.Category->Name, QStringLiteral("Video"))) {
            return false;
        }
    }
    return true;
}

TCheckJob MakeJob(const TVideoSettings& settings, const TVideoProfile& profile,
                  const QString& title) {
    TProfileOptions options = ComposeProfileOptions(settings.Categories, profile);
    TCheckJob job;
    job.Title = title;
    job.AudioOff = HasSwitch(options.Pairs, QStringLiteral("-an"));
    // Both flags are read from the pairs, so they must be set before the pairs are moved into the
    // job.
    job.AudioOnly = IsAudioOnly(*profile.BaseFormat, options.Pairs);
    job.Pairs = std::move(options.Pairs);
    job.Extension = options.Extension;
    return job;
}

// Empty values stay in the key and order matters. The divider keeps the values apart: "a b" as one
// value and "a", "b" as two give different keys.
QString JobKey(const TCheckJob& job) {
    QStringList values{job.Extension};
    for (const TStringWithValue& pair : job.Pairs) {
        values << pair.Value;
    }
    return values.join(QChar(0x1f));
}

// Takes the first match in catalogue order. The result points into the settings, and is null when
// no profile uses this very container object.
const TVideoProfile* FirstProfileOf(const TVideoSettings& settings,
                                    const TOutputFormat& container) {
    for (const TVideoFormat& format : settings.Formats) {
        for (const TVideoProfile& profile : format) {
            if (profile.BaseFormat == &container) {
                return &profile;
            }
        }
    }
    return nullptr;
}

// A profile of the container that gives every option its first item.
std::unique_ptr<TVideoProfile> FirstItemsProfile(TOutputFormat& container) {
    auto profile = std::make_unique<TVideoProfile>();
    profile->BaseFormat = &container;
    for (TParam& param : container) {
        auto value = std::make_unique<TParamWithValue>();
        value->Param = &param;
        // The option needs at least one item here. The profile only points to the container's
        // options and items, so the container must outlive it.
        value->DefaultValue = param.At(0);
        value->Value = value->DefaultValue;
        profile->Add(std::move(value));
    }
    return profile;
}

// A copy of the profile's values with one option set to the item; the option is added when the
// profile does not name it.
std::unique_ptr<TVideoProfile> WithItem(const TVideoProfile& profile, TParam& param,
                                        TParamItem& item) {
    auto copy = std::make_unique<TVideoProfile>();
    copy->Name = profile.Name;
    copy->BaseFormat = profile.BaseFormat;
    bool named = false;
    for (const TParamWithValue& value : profile) {
        // The value is cloned, so setting the item leaves the original profile as it was.
        auto clone = std::make_unique<TParamWithValue>(value);
        if (value.Param == &param) {
            clone->Value = &item;
            named = true;
        }
        copy->Add(std::move(clone));
    }
    if (!named) {
        auto added = std::make_unique<TParamWithValue>();
        added->Param = &param;
        added->DefaultValue = &item;
        added->Value = &item;
        copy->Add(std::move(added));
    }
    return copy;
}

} // namespace

std::vector<TCheckJob> ProfileJobs(const TVideoSettings& settings) {
    std::vector<TCheckJob> jobs;
    for (const TVideoFormat& format : settings.Formats) {
        for (const TVideoProfile& profile : format) {
            jobs.push_back(MakeJob(settings, profile,
                                   format.GetDisplayName() + QStringLiteral(" / ") + profile.Name));
        }
    }
    return jobs;
}

// Keeps the first job of each kind, in the given order. Of jobs A, B and a third equal to A, the
// result is A and B, with the third one's title in A's SameCommand.
std::vector<TCheckJob> DistinctJobs(std::vector<TCheckJob> jobs) {
    QHash<QString, std::size_t> first;
    std::vector<TCheckJob> distinct;
    for (TCheckJob& job : jobs) {
        // The flags belong to the key because AudioOnly can come from the container's options
        // alone, so two jobs with equal values may still differ in it.
        const QString key = JobKey(job) + (job.AudioOff ? QStringLiteral("\x1f-an") : QString()) +
                            (job.AudioOnly ? QStringLiteral("\x1f-vn") : QString());
        const auto found = first.constFind(key);
        if (found != first.cend()) {
            distinct[*found].SameCommand << job.Title;
        } else {
            // Stores a position, not a pointer, since the vector may move its jobs as it grows. It
            // is taken before the push_back, when the size is just the index the job will get.
            first.insert(key, distinct.size());
            distinct.push_back(std::move(job));
        }
    }
    return distinct;
}

// Changes one option at a time and leaves the rest at the base profile's values: options with 2
// and 3 items give 5 variants, not 6 combinations. Containers without a profile are appended to
// unused, which is not cleared first.
std::vector<TCheckJob> ItemJobs(const TVideoSettings& settings, QStringList& unused) {
    QSet<QString> seen;
    for (const TCheckJob& job : ProfileJobs(settings)) {
        seen.insert(JobKey(job));
    }
    std::vector<TCheckJob> jobs;
    for (TOutputFormat& container : settings.OutputFormats) {
        const TVideoProfile* base = FirstProfileOf(settings, container);
        // Declared outside the if, because base may point to this profile through the loops below.
        std::unique_ptr<TVideoProfile> firstItems;
        if (base == nullptr) {
            // No profile gives defaults: the other options take their first items.
            unused << container.Name;
            firstItems = FirstItemsProfile(container);
            base = firstItems.get();
        }
        for (TParam& param : container) {
            for (TParamItem& item : param) {
                const auto variant = WithItem(*base, param, item);
                TCheckJob job = MakeJob(settings, *variant,
                                        FormatText(QStringLiteral("%s: %s = %s"),
                                                   {container.Name, param.Name, item.Name}));
                // The set holds the profiles' jobs and the variants added so far, so an item
                // already in use by the base profile brings no new job. The key is taken before
                // the job is moved.
                if (!seen.contains(JobKey(job))) {
                    seen.insert(JobKey(job));
                    jobs.push_back(std::move(job));
                }
            }
        }
    }
    return jobs;
}

QString OptionsOf(const TCheckJob& job) {
    QStringList values;
    for (const TStringWithValue& pair : job.Pairs) {
        // Unlike JobKey, this drops empty values, which would leave double spaces: "", "-ac 1"
        // becomes "-ac 1".
        if (!pair.Value.isEmpty()) {
            values << pair.Value;
        }
    }
    return values.join(QLatin1Char(' '));
}
