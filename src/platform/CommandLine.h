#pragma once

#include <QString>
#include <QStringList>

// Command lines are kept as one text and split into arguments by the usual rules: blanks separate,
// double quotes group, a backslash run before a double quote escapes it, and "" inside quotes is
// a literal double quote.
QStringList SplitCommandLine(const QString& commandLine);

// The argument in double quotes, escaped so that SplitCommandLine gives it back unchanged.
QString QuoteArgument(const QString& argument);
