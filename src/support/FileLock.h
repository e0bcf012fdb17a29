#pragma once

#include <QString>

// An exclusive advisory lock (flock) on a lock file, held for the lifetime of the object. Other
// processes that take the same lock wait until it is released; the system releases it when the
// holder dies, so a crash never leaves a stale lock behind.
class TFileLock {
public:
    // Creates the lock file when missing and waits up to timeoutMs for the lock.
    explicit TFileLock(const QString& path, int timeoutMs = 5000);
    ~TFileLock();

    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // False when the lock file could not be opened or the lock was not had in time.
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};
