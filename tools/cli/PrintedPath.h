#pragma once

#include <QByteArray>

// One output path as the headless converter prints it on standard output.
//
// With nulEnded the path is written as it is, followed by a NUL byte. Otherwise it is one line: a
// path without control characters that does not start with a double quote as it is; any other in
// double quotes, with a backslash, a double quote and each control byte escaped (\\ \" \n \t \r,
// else \ooo in octal), so every path takes exactly one line and can be read back.
QByteArray PrintedOutputPath(const QByteArray& nativePath, bool nulEnded);
