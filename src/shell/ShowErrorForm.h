#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TGradientPanel;
class TXMLLanguage;

// The error window: the full error text of a failed job in a read-only box beside an error sign,
// with an OK button and a "Show log" button. Fixed size, centred on its owner; the caller fills in
// the text, shows it modally and destroys it. "Show log" closes the window with ShowLogResult, so
// the caller opens the job's log once the error window is gone.
class TShowErrorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 472;
    static constexpr int ClientHeight = 110;
    // The result when the window was closed by "Show log".
    static constexpr int ShowLogResult = 2;

    explicit TShowErrorForm(QWidget* owner = nullptr);

    // Caption and button text from the language (the process-wide one by default).
    void ApplyTexts(const TXMLLanguage& language);
    void ApplyTexts();

    // The background gradient, in the converter window's colours by default.
    void SetColors(const QColor& start, const QColor& end);

    void SetErrorText(const QString& text);
    QString ErrorText() const;
    // Whether the job has a log to show; "Show log" is disabled when not.
    void SetLogAvailable(bool available);

    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* OkButton() const { return m_btnOK; }
    QPushButton* ShowLogButton() const { return m_btnShowLog; }
    QLabel* Image() const { return m_image; }

private:
    TGradientPanel* m_panel = nullptr;
    QLabel* m_image = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnShowLog = nullptr;
};
