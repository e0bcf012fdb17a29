#include "WholeFile.h"

#include "support/FileUtils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the bytes really go: the target of a symbolic link, else the path itself.
QString RealTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return path;
    }
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Writes every byte; the errno of the failure otherwise.
int WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto chunk = static_cast<size_t>(std::min<qsizetype>(left, qsizetype(1) << 30));
        const ssize_t written = ::write(fd, data, chunk);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            // A write that takes nothing and names no error: the device has no room.
            return ENOSPC;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// Opens a new file of a free name beside the target; -1 with errno set when none can be made.
int CreateBeside(const QString& target, QByteArray& tempName) {
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString folder = target.left(slash + 1);
    const QString name = target.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = QFile::encodeName(folder + QLatin1Char('.') + name + QLatin1Char('.') +
                                     RandomHexName() + QStringLiteral(".tmp"));
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

QString SystemErrorText(int error) {
    char buffer[256] = {};
    // The GNU form: the text may be a static one rather than the buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString ReplaceFileWhole(const QString& path, const QByteArray& bytes) {
    const QString target = RealTarget(path);
    const QByteArray nativeTarget = QFile::encodeName(target);
    QByteArray tempName;
    const int fd = CreateBeside(target, tempName);
    if (fd < 0) {
        return SystemErrorText(errno);
    }
    struct stat old {};
    if (::stat(nativeTarget.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The new file keeps what the old one allowed; a refusal changes nothing that matters.
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    int failure = WriteAll(fd, bytes);
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && ::rename(tempName.constData(), nativeTarget.constData()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(tempName.constData());
        return SystemErrorText(failure);
    }
    return {};
}
