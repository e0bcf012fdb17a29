#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QPushButton;
class TOptionsFrame;

// The options dialog: language, encoder priority, the most conversions at once, and the ways to
// the format dialogs. Changes take effect at once; OK also stores them, while Cancel, Escape and
// the close box take them back. The window is as large as its contents need, at least the
// design size.
class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 335;
    // The described window's 297 pixels, and room for the check boxes below them.
    static constexpr int ClientHeight = 350;

    // Open the format filter dialog and the new format wizard over the given window. An empty
    // one leaves its button disabled.
    struct TFormatDialogs {
        std::function<void(QWidget* parent)> ConfigureFormats;
        std::function<void(QWidget* parent)> ManageCustomFormats;
    };

    explicit TOptionsForm(TFormatDialogs formatDialogs, QWidget* parent = nullptr);

    TOptionsFrame& Frame() const { return *m_frame; }
    QPushButton& OkButton() const { return *m_ok; }
    QPushButton& CancelButton() const { return *m_cancel; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TOptionsFrame* m_frame = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    // What was in force when the window opened.
    QString m_language;
    int m_priority = 0;
    int m_threads = 1;
};
