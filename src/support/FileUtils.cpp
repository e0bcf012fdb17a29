/*
 * Helpers for folders, free file names, and moving and listing files, built on Qt and Linux calls.
 * Paths are QString inside and turn into the file system's bytes with QFile::encodeName where a
 * system call or a length limit needs them. The name makers share the same parts: IsFile tells
 * whether a name is taken, ShortenToBytes keeps it within the limit and RandomHexName varies it.
 * Finding a free name creates no file.
 */
#include "FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// True for whatever holds the name, folders included. exists() follows links and is false for a
// dangling one, so isSymLink() is asked too; otherwise such a name would count as free.
bool IsFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString WithTrailingBackslash(const QString& path) {
    if (path.isEmpty() || path.endsWith('/')) {
        return path;
    }
    return path + '/';
}

QString ApplicationFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return WithTrailingBackslash(QDir::currentPath());
    }
    // readlink adds no terminating zero, so the length n sets the end of the path.
    return FolderOf(QFile::decodeName(QByteArray(buffer, static_cast<int>(n))));
}

QString LangFolder() {
    return ApplicationFolder() + QStringLiteral("Lang/");
}

QString DocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    QDir().mkpath(folder);
    return folder;
}

QString UserDataFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value would make the folder depend on the current directory, so it is ignored
    // like an empty one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    const QString folder = base + QStringLiteral("/Quorell");
    QDir().mkpath(folder);
    return folder;
}

QString TempFolder() {
    return WithTrailingBackslash(QDir::tempPath());
}

int64_t FileSizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

std::optional<int64_t> FreeBytesIn(const QString& folder) {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) {
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

void DeleteFileIfExists(const QString& path) {
    if (!path.isEmpty() && IsFile(path)) {
        QFile::remove(path);
    }
}

bool MoveFileTo(const QString& path, const QString& newPath) {
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(newPath);
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two errors mean that the flag or the call is not supported, and the hard link below is
    // tried. Others, such as EEXIST for a taken target, are final.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // The file system cannot rename without replacing: a hard link fails when the target exists.
    if (link(from.constData(), to.constData()) != 0) {
        return false;
    }
    unlink(from.constData());
    return true;
}

QString EnsureFolder(const QString& folder) {
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        QDir().mkdir(folder);
    }
    return WithTrailingBackslash(folder);
}

QString ForceFolder(const QString& folder) {
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
    }
    return WithTrailingBackslash(folder);
}

QString ShortenToBytes(const QString& name, qsizetype maxBytes) {
    if (QFile::encodeName(name).size() <= maxBytes) {
        return name;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    finder.toEnd();
    // Steps back one grapheme at a time, so no character is split from its combining marks. With
    // UTF-8 names, "aé" cut to 2 bytes gives "a", as "é" needs two more. The result is empty when
    // not even the first grapheme fits.
    for (qsizetype end = finder.toPreviousBoundary(); end > 0; end = finder.toPreviousBoundary()) {
        const QString start = name.left(end);
        if (QFile::encodeName(start).size() <= maxBytes) {
            return start;
        }
    }
    return {};
}

QString UniqueFileName(const QString& base, const QString& extension) {
    const qsizetype slash = base.lastIndexOf('/');
    const QString folder = base.left(slash + 1);
    const QString name = base.mid(slash + 1);
    const auto candidate = [&](const QString& suffix) {
        // The suffix and extension count first and the name gets the rest: with ".mkv" it may take
        // 251 bytes, with " - 1.mkv" 247. Each try shortens the full name again.
        const qsizetype room = kMaxNameBytes - QFile::encodeName(suffix + extension).size();
        return folder + ShortenToBytes(name, room) + suffix + extension;
    };
    QString path = candidate({});
    for (int counter = 1; IsFile(path); ++counter) {
        path = candidate(QStringLiteral(" - ") + QString::number(counter));
    }
    return path;
}

QString RandomHexName() {
    // Id128 writes the identifier without braces or dashes, so the first eight characters are
    // hexadecimal digits.
    return QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
}

QString UniqueTempFileName(const QString& extension, const QString& folder, const QString& prefix) {
    const QString dir = EnsureFolder(folder.isEmpty() ? TempFolder() : folder);
    QString name;
    do {
        name = dir + prefix + RandomHexName() + extension;
    } while (IsFile(name));
    return name;
}

QString FileNameWithoutExt(const QString& path) {
    QString name = NameOf(path);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) {
        return name;
    }
    const QString extension = name.mid(dot);
    // Takes out the extension wherever it occurs: "a.mp4.b.mp4" gives "a.b". A name ending in a
    // point loses all its points.
    name.remove(extension, Qt::CaseSensitive);
    return name;
}

QStringList ListFiles(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    return names;
}

QStringList ListFilesRecursive(const QString& folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = folder + '/' + it.fileName();
        // Links to folders are neither entered nor listed, so a link back to a parent cannot cause
        // endless recursion. Links to files are listed.
        if (info.isDir() && !info.isSymLink()) {
            paths << ListFilesRecursive(path);
        } else if (info.isFile()) {
            paths << path;
        }
    }
    return paths;
}

bool PathRoundTrips(const QByteArray& nativePath) {
    // Bytes that are not valid in the file-name encoding are replaced on decoding, and the result
    // then differs.
    return QFile::encodeName(QFile::decodeName(nativePath)) == nativePath;
}
