#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TGradientPanel;
class TXMLLanguage;

// The error window: the full error text of a failed job in a read-only box beside an error sign,
// with an OK button. Fixed size, centred on its owner; the caller fills in the text, shows it
// modally and destroys it.
class TShowErrorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 472;
    static constexpr int ClientHeight = 110;

    explicit TShowErrorForm(QWidget* owner = nullptr);

    // Caption and button text from the language (the process-wide one by default).
    void ApplyTexts(const TXMLLanguage& language);
    void ApplyTexts();

    // The background gradient, in the converter window's colours by default.
    void SetColors(const QColor& start, const QColor& end);

    void SetErrorText(const QString& text);
    QString ErrorText() const;

    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* OkButton() const { return m_btnOK; }
    QLabel* Image() const { return m_image; }

private:
    TGradientPanel* m_panel = nullptr;
    QLabel* m_image = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_btnOK = nullptr;
};
