/*
 * Chooses a private folder for the socket and lock files of an instance, and tells which process
 * is at the other end of a connected socket. InstancePaths takes the runtime folder when
 * UsableRuntimeDir accepts it and the temporary root otherwise, has PrepareOwnFolder create and
 * check the folder, and adds the names made by InstanceFileName. No state is kept, so each call
 * checks the folder anew.
 */
#include "InstanceSocket.h"

#include "support/WholeFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A runtime folder we may use: an absolute path to a folder of ours that others cannot enter.
bool UsableRuntimeDir(const QString& path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    // No permission bit for group or others may be set: 0700 & 077 is 0 and passes, 0750 & 077 is
    // 050 and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Creates `path` with mode 0700 when missing and checks that it is a folder of ours, not a
// symlink, with mode exactly 0700.
bool PrepareOwnFolder(const QString& path, QString& error) {
    const QByteArray native = QFile::encodeName(path);
    // An existing folder is no error here; the checks below decide about it. The umask can take
    // bits away from a new one: a umask of 0277 would leave 0500, which fails the mode check.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("Cannot create the folder %1: %2").arg(path, SystemErrorText(errno));
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so even a link to a proper folder fails the next
    // check.
    if (::lstat(native.constData(), &info) != 0) {
        error = QStringLiteral("Cannot read the folder %1: %2").arg(path, SystemErrorText(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = QStringLiteral("%1 is not a folder (a symbolic link or a file)").arg(path);
        return false;
    }
    if (info.st_uid != ::getuid()) {
        error = QStringLiteral("The folder %1 belongs to another user").arg(path);
        return false;
    }
    // The mask 07777 takes in the set-ID and sticky bits too, so 02700 is refused as well.
    if ((info.st_mode & 07777) != 0700) {
        error = QStringLiteral("The folder %1 has mode %2, not 700")
                    .arg(path)
                    .arg(info.st_mode & 07777, 0, 8);
        return false;
    }
    return true;
}

} // namespace

QString InstanceFileName(const QString& product) {
    QString name;
    name.reserve(product.size());
    for (const QChar c : product) {
        // My App/2 becomes My_App_2, so a product name cannot add a path separator.
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        name.append(safe ? c : QLatin1Char('_'));
    }
    // Starts true, so an empty name also gets the fallback.
    bool onlyDots = true;
    for (const QChar c : name) {
        onlyDots = onlyDots && c == QLatin1Char('.');
    }
    return onlyDots ? QStringLiteral("Quorell") : name;
}

std::optional<TInstancePaths> InstancePaths(const QString& product, const QString& runtimeDir,
                                            const QString& tmpRoot, QString& error) {
    // The temporary root can be shared by several users, so the name there carries the user ID,
    // such as Quorell-1000.
    const QString folder =
        UsableRuntimeDir(runtimeDir)
            ? runtimeDir + QStringLiteral("/Quorell")
            : tmpRoot + QStringLiteral("/Quorell-%1").arg(static_cast<qulonglong>(::getuid()));
    if (!PrepareOwnFolder(folder, error)) {
        // What the user can do about it: the folder is ours to name, not to repair.
        error += UsableRuntimeDir(runtimeDir)
                     ? QStringLiteral(". Remove it (or have it removed) and start again.")
                     : QStringLiteral(". Remove it (or have it removed), or set XDG_RUNTIME_DIR to "
                                      "a folder of your own with mode 700, and start again.");
        return std::nullopt;
    }
    const QString base = folder + QLatin1Char('/') + InstanceFileName(product);
    TInstancePaths paths{folder, base + QStringLiteral(".socket"), base + QStringLiteral(".lock")};
    // The comparison keeps one byte for the ending NUL: with 108 bytes in sun_path, the longest
    // path is 107. The encoded size counts, as one character can take several bytes.
    if (QFile::encodeName(paths.Socket).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        error = QStringLiteral("The socket path %1 is too long").arg(paths.Socket);
        return std::nullopt;
    }
    return paths;
}

std::optional<TInstancePaths> DefaultInstancePaths(const QString& product, QString& error) {
    return InstancePaths(product, qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"),
                         error);
}

std::optional<TPeerCredentials> PeerCredentials(int socketFd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials)) {
        return std::nullopt;
    }
    return TPeerCredentials{credentials.pid, credentials.uid};
}
