#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The ids of the remote commands a start hands to the running instance.
enum TRemoteCommandId : quint32 {
    DW_QUORELL_ACTIVATE = 1,
    DW_QUORELL_ADD_VIDEO = 2,
    DW_QUORELL_START_CONVERT = 3,
    DW_TIDEGRAB_ADD_XML = 4,
    DW_QUORELL_CLEAR = 6,
    DW_QUORELL_TERMINATE = 7,
    DW_QUORELL_RUN_FROM_INSTALLER = 8
};

// One remote command: its id and its text (" " for the commands that carry none).
struct TRemoteCommand {
    quint32 Id = 0;
    QString Text;
    bool operator==(const TRemoteCommand&) const = default;
};

struct TCommandLine {
    bool Debug = false;
    QList<TRemoteCommand> Commands;
};

// The switches of a command line, in the order given. `arguments` include the program path
// (argv[0]); each is tested against the switches in a fixed order and the first match decides:
// "-debug" (whole, any case) sets Debug; a parameter containing "-url:" (any case) adds a file,
// then "-xml:" a batch list, each with the parameter from its sixth character on, in its own case;
// then "-runedfrominstaller", "-activate", "-start", "-clear", "-abort" (whole, any case). A
// parameter after the program path that is none of these and does not begin with "-" adds a file
// as "-url:" does when it names an existing file, by its path or by a file:// URL (so a desktop's
// "open with" queues files in the running window). Other parameters are ignored. A relative path
// (after -url: or -xml:, or given bare) is made absolute against `workingFolder`, since the
// instance that receives it runs in a folder of its own; an empty one stays empty.
TCommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);

// The command as the switch that gives it ("-url:/a.avi", "-start"), to name it to the user.
QString SwitchText(const TRemoteCommand& command);
