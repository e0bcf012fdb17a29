// A start of the program reduced to its single-instance step, for the tests: it parses its
// command line and starts the instance link as the program does. A forwarding start exits 0, a
// failed one, or one with a refused command, prints why and exits 1. The running instance prints
// "primary" and then each command it receives as "<id> <text>", answering with the code in
// QUORELL_PROBE_REPLY (0 when unset), until it is killed. With QUORELL_PROBE_GATE set it first
// waits until that file exists, so that several probes can start at the same moment.
#include "shell/AppCommunicate.h"
#include "shell/CmdParser.h"
#include "support/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString gate = qEnvironmentVariable("QUORELL_PROBE_GATE");
    while (!gate.isEmpty() && !QFileInfo::exists(gate)) {
        QThread::usleep(200);
    }
    SetDebugMode(false);
    const TCommandLine commandLine = ParseCommandLine(app.arguments(), QDir::currentPath());
    if (commandLine.Debug) {
        SetDebugMode(true);
    }
    TAppCommunicate communicate(QStringLiteral("Quorell"));
    switch (communicate.Start(commandLine.Commands)) {
    case TAppCommunicate::TStart::Forwarded:
        return 0;
    case TAppCommunicate::TStart::Refused:
    case TAppCommunicate::TStart::Failed:
        std::fprintf(stderr, "%s\n", qPrintable(communicate.ErrorText()));
        return 1;
    case TAppCommunicate::TStart::Primary:
        break;
    }
    std::printf("primary\n");
    std::fflush(stdout);
    const auto reply =
        static_cast<TRemoteReply>(qEnvironmentVariableIntValue("QUORELL_PROBE_REPLY"));
    communicate.SetHandler([reply](const TRemoteCommand& command, qint64) {
        std::printf("%u %s\n", command.Id, qPrintable(command.Text));
        std::fflush(stdout);
        return reply;
    });
    return QCoreApplication::exec();
}
