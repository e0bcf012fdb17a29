#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Debug mode: off at start, switched on by the command line for the rest of the process.
void SetDebugMode(bool on);
bool DebugMode();

// Receives each finished log line ("[date time] text"). It may be called from any thread and must
// not block; the window installs one that posts the line to itself. Without a sink, lines go to
// standard error.
using LogSink = std::function<void(const QString& line)>;
void SetLogSink(LogSink sink);

// Writes one trace line in debug mode; does nothing otherwise.
void Log(const QString& text);

// Log of a text formatted with "%s" and "%d" placeholders.
void LogFmt(const QString& format, const QStringList& args);
