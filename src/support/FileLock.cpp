/*
 * Polls for the lock with non-blocking flock calls about 2 ms apart until it is had, another error
 * comes up or the time is over.
 */
#include "FileLock.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TFileLock::TFileLock(const QString& path, int timeoutMs) {
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        // The deadline is checked after an attempt, so a timeout of 0 still tries once.
        // EWOULDBLOCK means another holder, EINTR a signal; both are retried.
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        QThread::msleep(2);
    }
}

TFileLock::~TFileLock() {
    if (fd_ >= 0) {
        if (locked_) {
            ::flock(fd_, LOCK_UN);
        }
        ::close(fd_);
    }
}
