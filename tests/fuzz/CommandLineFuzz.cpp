// The command line: the input is split at NUL bytes into arguments (the first is the program).
// Every path handed on is empty or absolute.
#include "FuzzCheck.h"
#include "shell/CmdParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList arguments;
    for (const QByteArray& argument : FuzzBytes(data, size).split('\0')) {
        arguments.append(QString::fromLocal8Bit(argument));
    }
    const TCommandLine line = ParseCommandLine(arguments, QStringLiteral("/home/user/videos"));
    for (const TRemoteCommand& command : line.Commands) {
        if (command.Id == DW_QUORELL_ADD_VIDEO || command.Id == DW_TIDEGRAB_ADD_XML) {
            FUZZ_CHECK(command.Text.isEmpty() || command.Text.startsWith(QLatin1Char('/')));
        } else {
            FUZZ_CHECK(command.Text == QStringLiteral(" "));
        }
    }
    return 0;
}
