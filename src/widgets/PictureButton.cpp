/*
 * Paints a button as a picture with a caption under it and can tie the button to a QAction.
 * SetAction connects both ways: a change of the action comes in through SyncFromAction, and a
 * click goes out as a trigger. The look is not stored: each paint asks PictureState which picture
 * applies, so a change of state only has to cause a repaint, which event() does for hovering and
 * enabling.
 */
#include "PictureButton.h"

#include "Pictures.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// Space around the picture and between the picture and the caption.
constexpr int Margin = 4;
constexpr int Spacing = 2;

} // namespace

TPictureButton::TPictureButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt send the HoverEnter and HoverLeave events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No face of its own: the caption is drawn on the parent's background, as a label is.
    setForegroundRole(QPalette::WindowText);
}

void TPictureButton::SetPictures(const QPixmap& normal, const QPixmap& hot,
                                 const QPixmap& disabled) {
    m_normal = normal;
    // The derived pictures are made anew on each call, so a hot picture given earlier does not
    // outlive a call without one.
    m_hot = hot.isNull() ? Pictures::HotPicture(normal) : hot;
    m_disabled = disabled.isNull() ? Pictures::DisabledPicture(normal) : disabled;
    // sizeHint() measures the normal picture, so the layout must ask again.
    updateGeometry();
    update();
}

void TPictureButton::SetAction(QAction* action) {
    // The old connections go first; otherwise a click after rebinding would trigger both actions.
    // Unbinding leaves the last text, tip and state on the button.
    disconnect(m_changed);
    disconnect(m_trigger);
    m_action = action;
    if (action == nullptr) {
        return;
    }
    m_changed = connect(action, &QAction::changed, this, &TPictureButton::SyncFromAction);
    // With the action as context object, Qt drops this connection when the action is destroyed, so
    // the captured pointer is not used after that.
    m_trigger = connect(this, &QAbstractButton::clicked, action, [action] { action->trigger(); });
    SyncFromAction();
}

void TPictureButton::SyncFromAction() {
    if (m_action == nullptr) {
        return;
    }
    setText(m_action->text());
    setToolTip(ActionToolTip(*m_action));
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
}

QString ActionToolTip(const QAction& action) {
    const QString key = action.shortcut().toString(QKeySequence::NativeText);
    if (key.isEmpty()) {
        return action.toolTip();
    }
    // A tip "Open" with the key Ctrl+O gives "Open (Ctrl+O)". Both texts go into one arg() call,
    // so a "%2" inside the tip is not replaced.
    return QStringLiteral("%1 (%2)").arg(action.toolTip(), key);
}

TPictureButton::TPictureState TPictureButton::PictureState() const {
    // Tested first, because the mouse can also be over a disabled button.
    if (!isEnabled()) {
        return TPictureState::Disabled;
    }
    if (underMouse() || hasFocus() || isDown()) {
        return TPictureState::Hot;
    }
    return TPictureState::Normal;
}

QPixmap TPictureButton::Picture(TPictureState state) const {
    switch (state) {
    case TPictureState::Hot:
        return m_hot;
    case TPictureState::Disabled:
        return m_disabled;
    case TPictureState::Normal:
        break;
    }
    return m_normal;
}

// A 32 x 32 picture with a caption 50 wide in a font 16 high gives 50 + 8 = 58 by 32 + 18 + 8 =
// 58.
QSize TPictureButton::sizeHint() const {
    const QSize picture = m_normal.deviceIndependentSize().toSize();
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const int textHeight = text().isEmpty() ? 0 : metrics.height() + Spacing;
    return {qMax(picture.width(), textWidth) + 2 * Margin,
            picture.height() + textHeight + 2 * Margin};
}

QSize TPictureButton::minimumSizeHint() const {
    return sizeHint();
}

void TPictureButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPixmap picture = Picture(PictureState());
    const QSize pictureSize = picture.deviceIndependentSize().toSize();
    const int textHeight = text().isEmpty() ? 0 : fontMetrics().height() + Spacing;
    // Centres picture and caption together, but never starts above the margin when the button is
    // too low.
    const int top = qMax(Margin, (height() - pictureSize.height() - textHeight) / 2);
    // Pressed, the picture moves down and right by one pixel.
    const int shift = isDown() ? 1 : 0;
    painter.drawPixmap((width() - pictureSize.width()) / 2 + shift, top + shift, picture);

    if (!text().isEmpty()) {
        const QRect textArea(0, top + pictureSize.height() + Spacing + shift, width(),
                             fontMetrics().height());
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        painter.setPen(palette().color(group, foregroundRole()));
        painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

bool TPictureButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::EnabledChange:
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}
