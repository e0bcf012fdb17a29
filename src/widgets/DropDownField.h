#pragma once

#include <QWidget>

class QFrame;
class QLineEdit;
class QToolButton;

// A read-only text field with a drop-down button; the drop-down is a popup window holding the
// content widget, as wide as the field each time it opens, of a set height and resizable by its
// grip.
class TDropDownField : public QWidget {
    Q_OBJECT
public:
    explicit TDropDownField(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    // The widget shown in the drop-down; the field's popup takes ownership.
    void SetPopupContent(QWidget* content);
    void SetPopupHeight(int height);

    void OpenPopup();
    void ClosePopup();
    bool IsPopupOpen() const;
    QLineEdit& Field() const { return *m_field; }
    QFrame& Popup() const { return *m_popup; }

signals:
    void PopupOpened();
    void PopupClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
    QToolButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
    QWidget* m_content = nullptr;
    int m_popupHeight = 340;
};
