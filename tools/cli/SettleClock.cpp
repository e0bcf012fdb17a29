/*
 * Tracks waiting files in two containers that must change together: files_ finds a file by path,
 * due_ orders the same files by Since + quietMs_. Look adds, restarts or releases a file; NextDue
 * and Due tell the caller when to look again.
 */
#include "SettleClock.h"

bool TSettleClock::Look(const QString& path, const TFileStamp& stamp, qint64 now) {
    const auto found = files_.find(path);
    if (found == files_.end()) {
        files_.emplace(path, TWaiting{stamp, now});
        due_.emplace(now + quietMs_, path);
        return false;
    }
    TWaiting& waiting = found->second;
    if (waiting.Stamp != stamp) {
        // The old key needs the old Since, so it is erased before the overwrite. With a quiet time
        // of 5000, a file seen at 1000 and changed at 4000 moves from due 6000 to 9000.
        due_.erase({waiting.Since + quietMs_, path});
        waiting = TWaiting{stamp, now};
        due_.emplace(now + quietMs_, path);
        return false;
    }
    if (now - waiting.Since < quietMs_) {
        return false;
    }
    Forget(path);
    return true;
}

void TSettleClock::Forget(const QString& path) {
    const auto found = files_.find(path);
    if (found == files_.end()) {
        return;
    }
    due_.erase({found->second.Since + quietMs_, path});
    files_.erase(found);
}

std::optional<qint64> TSettleClock::NextDue() const {
    if (due_.empty()) {
        return std::nullopt;
    }
    return due_.begin()->first;
}

QStringList TSettleClock::Due(qint64 now) const {
    QStringList paths;
    for (const auto& [at, path] : due_) {
        if (at > now) {
            break;
        }
        paths << path;
    }
    return paths;
}
