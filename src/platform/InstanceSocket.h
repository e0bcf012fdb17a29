#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// Where the running instance of one product listens for one user: a Unix socket in a folder that
// only that user can enter. The folder is $XDG_RUNTIME_DIR/Quorell when the runtime folder is
// usable (owned by the user, closed to others), else a folder of our own under /tmp; either is
// created with mode 0700 and then checked (a real folder, not a symlink, owned by the user, mode
// exactly 0700), so nobody else can place or replace a socket there. The abstract socket
// namespace is never used: it has no permissions.
struct TInstancePaths {
    QString Folder;
    QString Socket; // the listening socket
    QString Lock;   // the lock file that decides which start becomes the running instance
};

// The file name part for a product: letters, digits, '.', '-' and '_' kept, everything else '_';
// an empty or dot-only name becomes "Quorell".
QString InstanceFileName(const QString& product);

// The paths for `product`, with the folder in `runtimeDir` (when usable) or in `tmpRoot`; the
// folder is created when missing. Empty with `error` set when no safe folder can be had; the
// error names the folder and says what the user can do.
std::optional<TInstancePaths> InstancePaths(const QString& product, const QString& runtimeDir,
                                            const QString& tmpRoot, QString& error);

// The same with $XDG_RUNTIME_DIR and /tmp.
std::optional<TInstancePaths> DefaultInstancePaths(const QString& product, QString& error);

// The credentials of the process at the other end of a connected Unix socket (SO_PEERCRED).
struct TPeerCredentials {
    pid_t Pid = 0;
    uid_t Uid = 0;
};
std::optional<TPeerCredentials> PeerCredentials(int socketFd);
