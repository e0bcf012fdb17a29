#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A small tmpfs of the test's own, for saves that meet a full disk. Mounting needs root (or the
// right to mount); a test without it skips:
//
//   SmallFileSystem disk;
//   if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
class SmallFileSystem {
public:
    explicit SmallFileSystem(const char* size = "256k") {
        if (!folder_.isValid() || geteuid() != 0) {
            return;
        }
        const QByteArray options = QByteArray("size=") + size;
        mounted_ = mount("tmpfs", Native(folder_.path()).constData(), "tmpfs", 0,
                         options.constData()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            umount2(Native(folder_.path()).constData(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    QString Path(const QString& name = {}) const {
        return name.isEmpty() ? folder_.path() : folder_.path() + QLatin1Char('/') + name;
    }

    // Fills the file system with a file of its own, then frees `freeBytes` of it again, so a
    // write of more than that runs out of room part-way.
    bool FillLeaving(qint64 freeBytes) const {
        const QByteArray filler = Native(Path(QStringLiteral(".filler")));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const QByteArray block(4096, 'x');
        off_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n <= 0) {
                break;
            }
            size += n;
        }
        const bool ok = size >= freeBytes && ::ftruncate(fd, size - off_t(freeBytes)) == 0;
        ::close(fd);
        return ok;
    }

private:
    static QByteArray Native(const QString& path) { return QFile::encodeName(path); }

    QTemporaryDir folder_;
    bool mounted_ = false;
};
