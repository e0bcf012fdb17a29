/*
 * Shows a countdown in a label and accepts the dialog when a deadline fixed at construction
 * passes. A repeating timer drives Tick, which reads the time left from the deadline instead of
 * counting ticks, so delayed ticks do not lengthen the countdown.
 */
#include "CountdownDialog.h"

#include "support/StringUtils.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// How often the text is brought up to date; a short countdown ticks faster.
constexpr std::chrono::milliseconds kTick{250};

} // namespace

TCountdownDialog::TCountdownDialog(const QString& format, const QString& cancelCaption,
                                   std::chrono::milliseconds duration, QWidget* parent)
    : QDialog(parent), m_format(format), m_deadline(duration) {
    setObjectName(QStringLiteral("TCountdownDialog"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblCountdown"));
    m_label->setMinimumWidth(320);
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(cancelCaption, QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(buttons);

    // A quarter of the duration, at least 1 and at most 250 ms: 10 seconds gives 250 ms, 400 ms
    // gives 100 ms.
    m_timer.setInterval(std::clamp(duration / 4, std::chrono::milliseconds(1), kTick));
    connect(&m_timer, &QTimer::timeout, this, &TCountdownDialog::Tick);
    // Stops the ticks after Cancel too, so an already rejected dialog is not accepted later.
    connect(this, &QDialog::finished, &m_timer, &QTimer::stop);
    m_timer.start();
    Tick();
}

int TCountdownDialog::SecondsLeft() const {
    const qint64 left = m_deadline.remainingTime();
    // Adding 999 rounds up: 2001 ms shows 3, 1 ms shows 1, and 0 stays 0.
    return static_cast<int>((std::max<qint64>(left, 0) + 999) / 1000);
}

QString TCountdownDialog::Text() const {
    return m_label->text();
}

void TCountdownDialog::Tick() {
    if (m_deadline.hasExpired()) {
        m_timer.stop();
        accept();
        return;
    }
    const QString text = FormatText(m_format, {QString::number(SecondsLeft())});
    // Several ticks fall within one second, so the label is touched just when the number changes.
    if (m_label->text() != text) {
        m_label->setText(text);
    }
}
