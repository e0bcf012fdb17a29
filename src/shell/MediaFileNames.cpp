// Which files a drop or the open dialog brings: the media file names and the open dialog's filter.
#include "AddFiles.h"

#include "support/DebugLog.h"
#include "support/FileUtils.h"
#include "support/MediaExtensions.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"

#include <QFile>
#include <array>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Which extensions an entry of the open dialog's filter lists.
enum class TFilterGroup { Media, Video, Audio, Listed, Any };

struct TFilterEntry {
    const char* Description;
    TFilterGroup Group;
    const char* Patterns = ""; // for Listed entries
    const char* TextKey = "";  // the description in the user's language, when the entry has one
};

// The open dialog's filter: descriptions and patterns, first entry chosen.
constexpr std::array<TFilterEntry, 18> kMediaFilter{{
    {"All Video/Audio Types", TFilterGroup::Media, "", "cSAllMediaTypes"},
    {"All Video Types", TFilterGroup::Video, "", "cSAllVideoTypes"},
    {"All Audio Types", TFilterGroup::Audio, "", "cSAllAudioTypes"},
    {"AVI Video (*.avi)", TFilterGroup::Listed, "AVI"},
    {"AVS Video (*.avs)", TFilterGroup::Listed, "AVS"},
    {"MPEG Video (*.mpg, *.mpeg, *.m1v, *.m2v, *.m2p, *.vob)", TFilterGroup::Listed,
     "MPG;MPEG;M1V;M2V;M2P;VOB;MPE"},
    {"MPEG Transport Stream (*.ts, *.m2ts, *.mts)", TFilterGroup::Listed, "TS;M2TS;MTS"},
    {"Windows Media Video (*.asf, *.wmv, *.asx, *.wax)", TFilterGroup::Listed, "ASF;WMV;ASX;WAX"},
    {"QuickTime Video (*.mov)", TFilterGroup::Listed, "MOV"},
    {"Real Media Video (*.rm, *.rmvb)", TFilterGroup::Listed, "RM;RMVB"},
    {"Flash Video (*.flv)", TFilterGroup::Listed, "FLV"},
    {"3GP Video (*.3gp, *.3gpp, *.3g2)", TFilterGroup::Listed, "3GP;3GPP;3G2"},
    {"MPEG4 Video (*.mp4, *.m4v)", TFilterGroup::Listed, "MP4;M4V"},
    {"TiVo Video (*.tivo)", TFilterGroup::Listed, "TIVO"},
    {"MKV Video (*.mkv)", TFilterGroup::Listed, "MKV"},
    {"WebM Video (*.webm)", TFilterGroup::Listed, "WEBM"},
    {"Ogg Media (*.ogv, *.oga, *.ogg, *.opus)", TFilterGroup::Listed, "OGV;OGA;OGG;OPUS"},
    {"All files (*.*)", TFilterGroup::Any, "", "cSAllFiles"},
}};

QStringList ExtensionsOf(const TFilterEntry& entry) {
    switch (entry.Group) {
    case TFilterGroup::Media:
        return MediaExtensions();
    case TFilterGroup::Video:
        return VideoExtensions();
    case TFilterGroup::Audio:
        return AudioExtensions();
    case TFilterGroup::Listed:
        return QString::fromUtf8(entry.Patterns).split(';');
    case TFilterGroup::Any:
        break;
    }
    return {};
}

// Collects the media files of a drop by the file-system bytes of their names, so a name that is
// not valid text in the locale's encoding is seen as it is and refused instead of being mangled.
class TDropWalker {
public:
    QStringList Files;
    // Beside each file: where below the dropped folder it lay, empty for a dropped file.
    QStringList RelativeFolders;
    QStringList Refused;

    // A dropped name: a folder is walked, a regular file (or a link to one) is taken.
    void Take(const QByteArray& path) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            Log(QStringLiteral("Dropped name not found: ") + QFile::decodeName(path));
        } else if (S_ISDIR(info.st_mode)) {
            Walk(path, {});
        } else {
            TakeFile(path, info, {});
        }
    }

private:
    // Every file at any depth, in the order the file system lists them; links to folders are not
    // followed. `relative` is the folder's place below the dropped one, empty for that one.
    void Walk(const QByteArray& folder, const QByteArray& relative) {
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
        if (!dir) {
            Log(QStringLiteral("Dropped folder cannot be read: ") + QFile::decodeName(folder));
            return;
        }
        while (const dirent* entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            const QByteArray path = folder.endsWith('/') ? folder + name : folder + '/' + name;
            struct stat info {};
            if (::lstat(path.constData(), &info) != 0) {
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                Walk(path, relative.isEmpty() ? name : relative + '/' + name);
            } else {
                TakeFile(path, info, relative);
            }
        }
    }

    void TakeFile(const QByteArray& path, const struct stat& linkInfo, const QByteArray& relative) {
        struct stat info = linkInfo;
        if (S_ISLNK(linkInfo.st_mode) && ::stat(path.constData(), &info) != 0) {
            return; // a dangling link
        }
        if (!S_ISREG(info.st_mode)) {
            return; // folders behind links, pipes, devices, sockets
        }
        const QString name = QFile::decodeName(path);
        if (!HasMediaExtension(name)) {
            return;
        }
        if (PathRoundTrips(path)) {
            Files.append(name);
            RelativeFolders.append(QFile::decodeName(relative));
        } else {
            Log(QStringLiteral("Refused file name: ") + name);
            Refused.append(name);
        }
    }
};

} // namespace

QString MediaFileFilter() {
    QStringList entries;
    for (const TFilterEntry& entry : kMediaFilter) {
        QString description = LangTextOr(entry.TextKey, entry.Description);
        // Qt reads the patterns from the last parentheses, so the shown ones give way to them.
        if (description.endsWith(')')) {
            description.truncate(description.lastIndexOf(QStringLiteral(" (")));
        }
        QStringList patterns;
        if (entry.Group == TFilterGroup::Any) {
            patterns << QStringLiteral("*");
        }
        for (const QString& extension : ExtensionsOf(entry)) {
            // File names match with their letter case here.
            patterns << QStringLiteral("*.") + extension.toLower()
                     << QStringLiteral("*.") + extension.toUpper();
        }
        entries << description + QStringLiteral(" (") + patterns.join(' ') + ')';
    }
    return entries.join(QStringLiteral(";;"));
}

QStringList DroppedMediaFiles(const QList<QUrl>& urls, QStringList* refused,
                              QStringList* relativeFolders) {
    Log(QStringLiteral("WM_GRID_DROPFILES received"));
    LogFmt(QStringLiteral("Droped %d files"), {QString::number(urls.size())});
    TDropWalker walker;
    for (const QUrl& url : urls) {
        const bool remoteHost = !url.host().isEmpty() && url.host() != QStringLiteral("localhost");
        if (!url.isLocalFile() || remoteHost) {
            Log(QStringLiteral("Dropped address is not a local file: ") + url.toDisplayString());
            continue;
        }
        // toLocalFile gives the decoded name; its bytes must be the ones the address carries.
        const QString local = url.toLocalFile();
        const QByteArray bytes = QFile::encodeName(local);
        const QByteArray carried =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (bytes != carried || !PathRoundTrips(bytes)) {
            Log(QStringLiteral("Refused file name: ") + local);
            walker.Refused.append(local);
            continue;
        }
        walker.Take(bytes);
    }
    if (refused != nullptr) {
        *refused = walker.Refused;
    }
    if (relativeFolders != nullptr) {
        *relativeFolders = walker.RelativeFolders;
    }
    return walker.Files;
}

QStringList AskMediaFiles(TDialogs& dialogs, QWidget* owner) {
    QStringList files = dialogs.OpenFiles(owner, {}, {}, MediaFileFilter());
    // The dialog gives existing files only, so a name it gives that cannot be found again is one
    // whose bytes a text cannot carry.
    QStringList refused;
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        struct stat info {};
        if (::stat(QFile::encodeName(files[i]).constData(), &info) != 0) {
            refused.prepend(files[i]);
            files.removeAt(i);
        }
    }
    if (!refused.isEmpty()) {
        dialogs.Error(owner, LangTextOr("cSFilesNotFoundAgain",
                                        "These files cannot be found again; a name that is not "
                                        "valid in the system's character encoding cannot be "
                                        "opened:") +
                                 '\n' + refused.join('\n'));
    }
    return files;
}

QString RefusedNamesText(const QStringList& refused) {
    return LangTextOr("cSFileNamesNotValid",
                      "These files cannot be added because their names are not valid in the "
                      "system's character encoding; rename them and add them again:") +
           '\n' + refused.join('\n');
}
