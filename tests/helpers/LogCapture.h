#pragma once

#include "support/DebugLog.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>

// Collects the debug log lines written while it lives (debug mode is on meanwhile). Lines may come
// from any thread.
class LogCapture {
public:
    LogCapture() {
        SetDebugMode(true);
        SetLogSink([this](const QString& line) {
            const std::lock_guard guard(lock_);
            lines_ << line;
        });
    }
    ~LogCapture() {
        SetLogSink(nullptr);
        SetDebugMode(false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The texts of the lines, without their "[date time] " stamps.
    QStringList Texts() const {
        const std::lock_guard guard(lock_);
        QStringList texts;
        for (const QString& line : lines_) {
            const qsizetype end = line.indexOf(QStringLiteral("] "));
            EXPECT_TRUE(line.startsWith('[') && end > 0) << line.toStdString();
            texts << line.mid(end + 2);
        }
        return texts;
    }
    void Clear() {
        const std::lock_guard guard(lock_);
        lines_.clear();
    }

private:
    mutable std::mutex lock_;
    QStringList lines_;
};
