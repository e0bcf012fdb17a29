#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

class QAction;

// The tip of a button bound to the action: the action's tip with its key after it, so the
// keyboard way to the command is shown where the mouse way is.
QString ActionToolTip(const QAction& action);

// A flat button showing a picture with its caption below: the normal picture, a hot one while the
// mouse is over the button or it has the keyboard focus, and a disabled one while it is disabled.
// It takes the keyboard focus and clicks with Space like any button; bound to an action it shows
// the action's text, tip and enabled state and triggers the action when clicked.
class TPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class TPictureState { Normal, Hot, Disabled };

    explicit TPictureButton(QWidget* parent = nullptr);

    // The three pictures; an empty hot or disabled picture is made from the normal one.
    void SetPictures(const QPixmap& normal, const QPixmap& hot = {}, const QPixmap& disabled = {});

    // Follows the action (text, tool tip with the key, enabled, visible) and triggers it on a
    // click; nullptr unbinds.
    void SetAction(QAction* action);
    QAction* Action() const { return m_action; }

    // The picture the button shows now.
    TPictureState PictureState() const;
    QPixmap Picture(TPictureState state) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SyncFromAction();

    QPixmap m_normal;
    QPixmap m_hot;
    QPixmap m_disabled;
    QPointer<QAction> m_action;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_trigger;
};
