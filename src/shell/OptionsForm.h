#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class TOptionsFrame;

// The options dialog: language, encoder priority, the most conversions at once, and the ways to
// the format dialogs. Changes take effect at once; OK also stores them.
class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 335;
    static constexpr int ClientHeight = 297;

    // Open the format filter dialog and the new format wizard over the given window. An empty
    // one leaves its button disabled.
    struct TFormatDialogs {
        std::function<void(QWidget* parent)> ConfigureFormats;
        std::function<void(QWidget* parent)> ManageCustomFormats;
    };

    explicit TOptionsForm(TFormatDialogs formatDialogs, QWidget* parent = nullptr);

    TOptionsFrame& Frame() const { return *m_frame; }
    QPushButton& OkButton() const { return *m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TOptionsFrame* m_frame = nullptr;
    QPushButton* m_ok = nullptr;
};
