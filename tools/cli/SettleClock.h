#pragma once

#include "engine/MediaQueries.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <utility>

// Decides when a file has stopped growing: a file is taken once it kept the same stamp (size and
// modification time) for the whole quiet time. Times are milliseconds of a steady clock. Each
// waiting file has one due time, the moment its quiet time would end; the caller wakes once, at
// the earliest due time, and looks at the due files again. No file system access here.
class TSettleClock {
public:
    explicit TSettleClock(qint64 quietMs) : quietMs_(quietMs) {}

    // The file as seen at `now`: a file not waiting yet, or one whose stamp changed, starts its
    // quiet time again at `now`. True when the file kept its stamp for the quiet time; it then
    // waits no longer and is to be taken.
    bool Look(const QString& path, const TFileStamp& stamp, qint64 now);
    // The file went, or is not to be waited for.
    void Forget(const QString& path);

    bool Waiting(const QString& path) const { return files_.count(path) != 0; }
    int WaitingCount() const { return static_cast<int>(files_.size()); }
    // The earliest due time of a waiting file; nothing when none waits.
    std::optional<qint64> NextDue() const;
    // The waiting files whose quiet time has ended by `now`, earliest first, to be looked at.
    QStringList Due(qint64 now) const;

private:
    struct TWaiting {
        TFileStamp Stamp;
        qint64 Since = 0; // when the file was first seen with this stamp
    };

    qint64 quietMs_;
    std::map<QString, TWaiting> files_;
    std::set<std::pair<qint64, QString>> due_; // (due time, path) of every waiting file
};
