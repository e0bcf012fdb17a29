#include "CmdParser.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <array>

namespace {

QString Absolute(const QString& path, const QString& workingFolder) {
    // Only a leading slash makes a path absolute: a name beginning with a colon is an ordinary
    // file, not one of the toolkit's resource paths.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    // Joined only: folding ".." away would be wrong behind a symbolic link.
    if (workingFolder.endsWith(QLatin1Char('/'))) {
        return workingFolder + path;
    }
    return workingFolder + QLatin1Char('/') + path;
}

struct TWholeSwitch {
    QLatin1StringView Name;
    quint32 Id;
};

constexpr std::array kWholeSwitches = {
    TWholeSwitch{QLatin1StringView("-runedfrominstaller"), DW_QUORELL_RUN_FROM_INSTALLER},
    TWholeSwitch{QLatin1StringView("-activate"), DW_QUORELL_ACTIVATE},
    TWholeSwitch{QLatin1StringView("-start"), DW_QUORELL_START_CONVERT},
    TWholeSwitch{QLatin1StringView("-clear"), DW_QUORELL_CLEAR},
    TWholeSwitch{QLatin1StringView("-abort"), DW_QUORELL_TERMINATE},
};

// The file a parameter that is no switch names: an existing file (not a folder) by its path, or by
// a file:// URL as a desktop's file manager gives it. Empty when it names none.
QString NamedFile(const QString& argument, const QString& workingFolder) {
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
        return {};
    }
    QString path;
    if (argument.startsWith(QLatin1StringView("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument, QUrl::StrictMode);
        path = url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
        if (!QDir::isAbsolutePath(path)) {
            return {};
        }
    } else {
        path = Absolute(argument, workingFolder);
    }
    return QFileInfo(path).isFile() ? path : QString();
}

// The id of a parameter that is a whole switch, or 0.
quint32 WholeSwitchId(const QString& argument) {
    for (const TWholeSwitch& candidate : kWholeSwitches) {
        if (argument.compare(candidate.Name, Qt::CaseInsensitive) == 0) {
            return candidate.Id;
        }
    }
    return 0;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    TCommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.compare(QLatin1StringView("-debug"), Qt::CaseInsensitive) == 0) {
            result.Debug = true;
            continue;
        }
        // The text from the sixth character on: after the switch when it begins the parameter.
        const QString payload = argument.mid(5);
        if (argument.contains(QLatin1StringView("-url:"), Qt::CaseInsensitive)) {
            result.Commands.append({DW_QUORELL_ADD_VIDEO, Absolute(payload, workingFolder)});
            continue;
        }
        if (argument.contains(QLatin1StringView("-xml:"), Qt::CaseInsensitive)) {
            result.Commands.append({DW_TIDEGRAB_ADD_XML, Absolute(payload, workingFolder)});
            continue;
        }
        if (const quint32 id = WholeSwitchId(argument); id != 0) {
            result.Commands.append({id, QStringLiteral(" ")});
            continue;
        }
        // The program's own path is no file to add.
        if (i > 0) {
            if (const QString file = NamedFile(argument, workingFolder); !file.isEmpty()) {
                result.Commands.append({DW_QUORELL_ADD_VIDEO, file});
            }
        }
    }
    return result;
}

QString SwitchText(const TRemoteCommand& command) {
    switch (command.Id) {
    case DW_QUORELL_ADD_VIDEO:
        return QStringLiteral("-url:") + command.Text;
    case DW_TIDEGRAB_ADD_XML:
        return QStringLiteral("-xml:") + command.Text;
    default:
        break;
    }
    for (const TWholeSwitch& candidate : kWholeSwitches) {
        if (candidate.Id == command.Id) {
            return candidate.Name;
        }
    }
    return QStringLiteral("command %1").arg(command.Id);
}
