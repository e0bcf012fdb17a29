#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TGradientPanel;
class TXMLLanguage;

// The progress window shown while files are read: a progress bar, a status line under it and a
// Cancel button that answers Escape and Enter. The caller shows it without making it modal and
// asks Cancelled() between steps. Cancel and the close box only record the wish: the window stays
// on screen until the caller destroys it.
class TProgressForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 339;
    static constexpr int ClientHeight = 54;

    explicit TProgressForm(QWidget* owner = nullptr);

    // The Cancel button's text from the language (the process-wide one by default).
    void ApplyTexts(const TXMLLanguage& language);
    void ApplyTexts();

    // The background gradient, in the converter window's colours by default.
    void SetColors(const QColor& start, const QColor& end);

    void SetCancelEnabled(bool enabled);
    // The status line; a text too long for the line is shortened in the middle on screen.
    void SetStatus(const QString& text);
    QString Status() const { return m_status; }
    // Position from 0 to 100; values outside are clamped, a value that is not a number counts 0.
    void SetPosition(double position);
    double Position() const { return m_position; }

    // True once the user pressed Cancel (or Escape or Enter) or closed the window; result() is
    // then Rejected.
    bool Cancelled() const { return m_cancelled; }

    QProgressBar* ProgressBar() const { return m_pb; }
    QLabel* StatusLabel() const { return m_lStatus; }
    QPushButton* CancelButton() const { return m_btnCancel; }

    // Escape: records the cancel (while the Cancel button is enabled); the window stays.
    void reject() override;

signals:
    // The user asked to cancel.
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Cancel();

    TGradientPanel* m_panel = nullptr;
    QProgressBar* m_pb = nullptr;
    QLabel* m_lStatus = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QString m_status;
    double m_position = 0;
    bool m_cancelled = false;
};
