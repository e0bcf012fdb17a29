#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Folder paths returned here end with a path separator, except DocumentsFolder and UserDataFolder.

// The path with a trailing '/' added when it lacks one (an empty path stays empty).
QString WithTrailingBackslash(const QString& path);

// The folder of the running executable, with a trailing separator.
QString ApplicationFolder();

// ApplicationFolder() + "Lang/".
QString LangFolder();

// The user's documents folder (XDG_DOCUMENTS_DIR), created when missing; no trailing separator.
QString DocumentsFolder();

// The per-user data folder of the program ($XDG_DATA_HOME/Quorell), created when missing; no
// trailing separator.
QString UserDataFolder();

// The system's temporary folder, with a trailing separator.
QString TempFolder();

// Size of a file in bytes; 0 when there is no such file.
int64_t FileSizeOf(const QString& path);

void DeleteFileIfExists(const QString& path);

// The bytes this user may still write on the file system that holds the folder; nothing when it
// cannot be told (no such folder).
std::optional<int64_t> FreeBytesIn(const QString& folder);

// Moves a file to a new path. Never replaces an existing file: false when the target exists or the
// move fails.
bool MoveFileTo(const QString& path, const QString& newPath);

// Creates the folder when it is missing (one level, failure ignored); returns it with a separator.
QString EnsureFolder(const QString& folder);

// Like EnsureFolder, but creates all missing parent folders too.
QString ForceFolder(const QString& folder);

// The longest file-name bytes a file system takes for one name.
inline constexpr qsizetype kMaxNameBytes = 255;

// The longest start of the name, cut between two characters, whose file-system bytes are at most
// maxBytes long.
QString ShortenToBytes(const QString& name, qsizetype maxBytes);

// base + extension if no such file exists, otherwise the first free "base - N" + extension. The
// name part of base is shortened first where the whole name would pass kMaxNameBytes, so the
// counter and the extension always fit.
QString UniqueFileName(const QString& base, const QString& extension);

// A free path made of the prefix, eight upper-case hexadecimal digits and the extension, in the
// folder (or in the temporary folder when the folder is empty).
QString UniqueTempFileName(const QString& extension, const QString& folder,
                           const QString& prefix = {});

// Eight upper-case hexadecimal digits taken from a fresh random identifier.
QString RandomHexName();

// The file name without its folder, with every occurrence of its extension removed.
QString FileNameWithoutExt(const QString& path);

// Names of the files (not folders) in a folder, in the order the file system gives them.
QStringList ListFiles(const QString& folder);

// Full paths of all files below a folder; a subfolder's files are listed where it was met.
QStringList ListFilesRecursive(const QString& folder);

// True when the path survives the trip to the file system's bytes and back unchanged, so a file of
// that name can be opened by it.
bool PathRoundTrips(const QByteArray& nativePath);
