#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class TGradientPanel;

// The base of the small OK/Cancel dialogs: a window of fixed size, centred on its owner, on a
// gradient background, with OK (the default button) and Cancel at the bottom right. Subclasses
// put their controls into ContentLayout() and further buttons at the left of ButtonLayout(), and
// override accept() to check or apply what the user chose.
class TDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TDialogForm(QWidget* parent = nullptr);

    // The background, for a caller that paints it in its own colours.
    TGradientPanel& Background() const { return *m_background; }
    QPushButton& OkButton() const { return *m_ok; }
    QPushButton& CancelButton() const { return *m_cancel; }

    // Sets every text of the window from the current language. The base sets the two buttons;
    // subclasses add their own texts and call it at the end of their constructors.
    virtual void ApplyTexts();

protected:
    QVBoxLayout* ContentLayout() const { return m_content; }
    QHBoxLayout* ButtonLayout() const { return m_buttons; }

private:
    TGradientPanel* m_background = nullptr;
    QVBoxLayout* m_content = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
