/*
 * Reads whole files under a size limit and explains in user texts why a path cannot be read.
 * OpenRegular does the opening and the type check for both ReadRegularFile, which turns its text
 * into a TError, and RegularFileProblem, which returns it. SpecialFileProblem opens nothing and
 * looks at the type alone.
 */
#include "RegularFile.h"

#include "support/Error.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes.
class TFd {
public:
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor twice.
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

QString KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a named pipe");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    return QStringLiteral("not a regular file");
}

QString CannotOpen(const QString& path, int error) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, qt_error_string(error));
}

QString NotRegular(const QString& path, mode_t mode) {
    return QStringLiteral("Cannot read \"%1\": it is %2, not a regular file.")
        .arg(path, KindOf(mode));
}

QString TooLarge(const QString& path, qint64 maxBytes) {
    return QStringLiteral("Cannot read \"%1\": it is larger than %2 MB.")
        .arg(path)
        .arg(maxBytes / (1024 * 1024));
}

// Opens the path for reading without waiting for a writer (a named pipe) or a carrier (a
// terminal line), and checks that it is a regular file. Sets `problem` and gives -1 otherwise.
int OpenRegular(const QString& path, struct stat& info, QString& problem) {
    if (path.isEmpty()) {
        problem = QStringLiteral("No file name was given.");
        return -1;
    }
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = CannotOpen(path, errno);
        return -1;
    }
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read later, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        problem = CannotOpen(path, errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = NotRegular(path, info.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QByteArray ReadRegularFile(const QString& path, qint64 maxBytes) {
    struct stat info {};
    QString problem;
    const TFd fd(OpenRegular(path, info, problem));
    if (fd.Get() < 0) {
        throw TError(problem);
    }
    // Refuses by the reported size before any memory is taken for the content.
    if (info.st_size > maxBytes) {
        throw TError(TooLarge(path, maxBytes));
    }
    // The file may grow while it is read: never more than the limit is taken in.
    QByteArray bytes;
    // The extra byte leaves room for the read that reports the end, so a file of unchanged size
    // needs no second allocation. It also gives a file of reported size 0 a buffer to read into.
    bytes.resize(static_cast<qsizetype>(info.st_size) + 1);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                throw TError(TooLarge(path, maxBytes));
            }
            // Grows to twice the filled bytes plus 4096, at most maxBytes + 1: one byte over the
            // limit is enough to show that the file is too large. From 1 filled byte the buffer
            // goes to 4098, if the limit allows.
            bytes.resize(static_cast<qsizetype>(std::min(maxBytes + 1, filled * 2 + 4096)));
        }
        const ssize_t got =
            ::read(fd.Get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            // A signal came before any byte was read; the same read is repeated.
            if (errno == EINTR) {
                continue;
            }
            throw TError(
                QStringLiteral("Cannot read file \"%1\". %2").arg(path, qt_error_string(errno)));
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    if (filled > maxBytes) {
        throw TError(TooLarge(path, maxBytes));
    }
    bytes.truncate(static_cast<qsizetype>(filled));
    return bytes;
}

QString RegularFileProblem(const QString& path) {
    struct stat info {};
    QString problem;
    const TFd fd(OpenRegular(path, info, problem));
    return problem;
}

QString SpecialFileProblem(const QString& path) {
    struct stat info {};
    // A path that cannot be looked up gives no problem here, unlike in RegularFileProblem. stat
    // follows links, so a link counts as its target.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 ||
        S_ISREG(info.st_mode)) {
        return {};
    }
    return NotRegular(path, info.st_mode);
}
