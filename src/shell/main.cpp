// The program: one window per desktop session; a later start hands its command line to the
// running one and ends.
#include "shell/AppCommunicate.h"
#include "shell/CmdParser.h"
#include "shell/MainForm.h"
#include "shell/WhenDone.h"

#include "catalogue/ProductInfo.h"
#include "platform/DBusNotifier.h"
#include "platform/SignalWatcher.h"
#include "platform/SleepInhibitor.h"
#include "platform/SystemSuspend.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <exception>

namespace {

void SayError(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        std::fprintf(stderr, "quorell: %s\n", line.toLocal8Bit().constData());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Heard from the very start; once the window exists a stop request ends the session cleanly.
    SignalWatcher watcher;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorell"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorell"));
    QApplication::setApplicationVersion(QStringLiteral(QUORELL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorell"));

    SetDebugMode(false);
    const TCommandLine commandLine =
        ParseCommandLine(QApplication::arguments(), QDir::currentPath());
    SetDebugMode(commandLine.Debug);
    try {
        InitProductInfo();
    } catch (const std::exception& error) {
        SayError(QString::fromUtf8(error.what()));
        return 1;
    }

    TAppCommunicate communicator(OEMInfo().Product);
    TAppCommunicate::TStart start = TAppCommunicate::TStart::Failed;
    {
        // A running window that does not answer must not keep this start: a stop request ends it.
        const SignalWatcher::Hook stopWaiting(watcher,
                                              [&communicator] { communicator.Interrupt(); });
        start = communicator.Start(commandLine.Commands);
    }
    if (watcher.Requested()) {
        return 128 + watcher.SignalNumber();
    }
    switch (start) {
    case TAppCommunicate::TStart::Forwarded:
        return 0;
    case TAppCommunicate::TStart::Refused:
    case TAppCommunicate::TStart::Failed:
        SayError(communicator.ErrorText());
        return 1;
    case TAppCommunicate::TStart::Primary:
        break;
    }

    TDialogs dialogs;
    TDBusNotifier notifier;
    // Declared before the window, so they go after it: a run stopped as the window goes gives
    // the lock back, and the lock is given back at the latest as the program ends.
    TSleepInhibitor inhibitor;
    TSystemSuspend suspend;
    TStartupOptions startup;
    // A huge formats document must not keep a stop request waiting.
    startup.StopRequested = [&watcher] { return watcher.Requested(); };
    TQuorellMainForm form(dialogs, startup);
    form.SetNotifier(&notifier);
    form.SetSleepInhibitor(&inhibitor);
    form.WhenDone().SetSuspend([&suspend] { suspend.Suspend(); });
    form.SetStartCommands(commandLine.Commands);
    form.SetCommunicator(&communicator);
    form.WatchSessionEnd(watcher);
    form.show();
    const int code = QApplication::exec();
    // The settings are saved as the window closes, when no message can be shown any more.
    if (const QString problem = SettingsSaveProblem(); !problem.isEmpty()) {
        SayError(problem);
    }
    if (form.StartFailed()) {
        // A start-up given up at a stop request ends as the signal asked.
        return watcher.Requested() ? 128 + watcher.SignalNumber() : 1;
    }
    return code;
}
