#pragma once

#include <QDeadlineTimer>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <chrono>

class QLabel;
class QPushButton;

// An announcement that goes ahead by itself: the text counts the seconds down and the dialog is
// accepted when they have run out; Cancel (or Escape, or closing it) rejects it.
class TCountdownDialog : public QDialog {
    Q_OBJECT
public:
    // `format` holds one %d for the seconds left; the time runs from construction.
    TCountdownDialog(const QString& format, const QString& cancelCaption,
                     std::chrono::milliseconds duration, QWidget* parent = nullptr);

    // The whole seconds left, rounded up.
    int SecondsLeft() const;
    QPushButton* CancelButton() const { return m_cancel; }
    QString Text() const;

private:
    void Tick();

    QString m_format;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    QLabel* m_label = nullptr;
    QPushButton* m_cancel = nullptr;
};
