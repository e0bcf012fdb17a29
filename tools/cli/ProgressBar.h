#pragma once

#include <QString>
#include <cstdint>
#include <mutex>

// One progress line per file on standard output: a bar, the percentage, position and duration,
// the file name, and at the end the file's final state.
class ProgressBar {
public:
    explicit ProgressBar(bool terminal);

    void Begin(const QString& name);
    void Update(int64_t positionMs, int64_t durationMs);
    void Finish(const QString& state, const QString& detail = {});

    // The line as it is drawn; a percentage of -1 means the duration is unknown.
    static QString Line(int percent, int64_t positionMs, int64_t durationMs, const QString& name);

private:
    void Draw(const QString& line, bool final);

    std::mutex lock_;
    bool terminal_;
    QString name_;
    int percent_ = 0;
    int64_t position_ = 0;
    int64_t duration_ = 0;
    int lastDrawnPercent_ = -2;
};
