/*
 * A process-wide flag decides whether trace lines are made, and a mutex-guarded sink receives
 * them. Log adds the time stamp and hands the line to the sink, or to standard error when none is
 * set.
 */
#include "DebugLog.h"

#include "StringUtils.h"

#include <QDateTime>
#include <QLocale>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The process-wide debug flag and line sink.
std::atomic<bool> gDebugMode{false};

struct SinkHolder {
    std::mutex lock;
    LogSink sink;
};

SinkHolder& Sink() {
    static SinkHolder holder;
    return holder;
}

} // namespace

void SetDebugMode(bool on) {
    gDebugMode.store(on, std::memory_order_relaxed);
}

bool DebugMode() {
    return gDebugMode.load(std::memory_order_relaxed);
}

void SetLogSink(LogSink sink) {
    SinkHolder& holder = Sink();
    const std::lock_guard guard(holder.lock);
    holder.sink = std::move(sink);
}

void Log(const QString& text) {
    if (!DebugMode()) {
        return;
    }
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + ' ' +
                          locale.toString(now.time(), QLocale::LongFormat);
    const QString line = FormatText(QStringLiteral("[%s] %s"), {stamp, text});

    SinkHolder& holder = Sink();
    // The lock is held while the sink runs, so lines from several threads arrive one at a time.
    // The mutex is not recursive: a sink must not call Log or SetLogSink itself.
    const std::lock_guard guard(holder.lock);
    if (holder.sink) {
        holder.sink(line);
        return;
    }
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void LogFmt(const QString& format, const QStringList& args) {
    // Tested here as well to spare the formatting when debug mode is off.
    if (DebugMode()) {
        Log(FormatText(format, args));
    }
}
