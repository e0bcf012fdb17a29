/*
 * Draws the progress of one file at a time on standard output, overwriting one line on a terminal
 * and writing separate lines elsewhere. Begin resets the shared state, Update stores the position
 * and redraws, and Finish adds the final state and ends the line. These three hold lock_ while
 * they draw, so Draw relies on the caller's lock and must not take it again.
 */
#include "ProgressBar.h"

#include "support/StringUtils.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBarWidth = 30;

} // namespace

ProgressBar::ProgressBar(bool terminal) : terminal_(terminal) {}

QString ProgressBar::Line(int percent, int64_t positionMs, int64_t durationMs,
                          const QString& name) {
    // At 45 percent, 45 * 30 / 100 = 13 cells are filled and 17 stay dots.
    const int filled = percent < 0 ? 0 : std::min(kBarWidth, percent * kBarWidth / 100);
    const QString bar = '[' + QString(filled, '#') + QString(kBarWidth - filled, '.') + ']';
    const QString percentText =
        percent < 0 ? QStringLiteral("   ?%") : QStringLiteral("%1%").arg(percent, 4);
    // Without a known duration only the percentage is shown.
    const QString times = durationMs > 0
                              ? DurationText(positionMs) + " / " + DurationText(durationMs) + "  "
                              : QString();
    return bar + ' ' + percentText + "  " + times + name;
}

void ProgressBar::Begin(const QString& name) {
    const std::lock_guard guard(lock_);
    name_ = name;
    percent_ = 0;
    position_ = 0;
    duration_ = 0;
    lastDrawnPercent_ = -2;
    Draw(Line(0, 0, 0, name_), false);
}

void ProgressBar::Update(int64_t positionMs, int64_t durationMs) {
    const std::lock_guard guard(lock_);
    position_ = positionMs;
    duration_ = durationMs;
    percent_ = durationMs > 0
                   ? static_cast<int>(std::min<int64_t>(positionMs * 100 / durationMs, 100))
                   : -1;
    // Without a terminal, a line is written only at every tenth percent.
    if (!terminal_ && percent_ / 10 == lastDrawnPercent_ / 10) {
        // Division rounds towards zero, so -2, -1 and 0 to 9 share group 0: after Begin's line the
        // next one comes at 10 percent or more.
        return;
    }
    lastDrawnPercent_ = percent_;
    Draw(Line(percent_, position_, duration_, name_), false);
}

void ProgressBar::Finish(const QString& state, const QString& detail) {
    const std::lock_guard guard(lock_);
    // A state other than OK keeps the percentage reached; -1 becomes 0.
    const int percent = state == QStringLiteral("OK") ? 100 : std::max(percent_, 0);
    const int64_t position = state == QStringLiteral("OK") && duration_ > 0 ? duration_ : position_;
    QString line = Line(percent, position, duration_, name_) + "  " + state;
    if (!detail.isEmpty()) {
        line += QStringLiteral(": ") + detail;
    }
    Draw(line, true);
}

void ProgressBar::Draw(const QString& line, bool final) {
    const QByteArray bytes = line.toLocal8Bit();
    if (terminal_) {
        // Returns to the line start and clears it, so a shorter line leaves no rest behind.
        std::fprintf(stdout, "\r\033[K%s%s", bytes.constData(), final ? "\n" : "");
    } else {
        std::fprintf(stdout, "%s\n", bytes.constData());
    }
    std::fflush(stdout);
}
