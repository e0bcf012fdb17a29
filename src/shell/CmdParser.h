#pragma once
// TEMPORARY stub, replaced by the instance branch.
#include <QList>
#include <QString>
#include <QStringList>
enum TRemoteCommandId : quint32 {
    DW_QUORELL_ACTIVATE = 1,
    DW_QUORELL_ADD_VIDEO = 2,
    DW_QUORELL_START_CONVERT = 3,
    DW_TIDEGRAB_ADD_XML = 4,
    DW_QUORELL_CLEAR = 6,
    DW_QUORELL_TERMINATE = 7,
    DW_QUORELL_RUN_FROM_INSTALLER = 8
};
struct TRemoteCommand {
    quint32 Id = 0;
    QString Text;
    bool operator==(const TRemoteCommand&) const = default;
};
struct TCommandLine {
    bool Debug = false;
    QList<TRemoteCommand> Commands;
};
TCommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);
