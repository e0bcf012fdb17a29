/*
 * Shows a read-only line edit and an arrow button in one frame, with a popup frame that holds a
 * caller's widget. The button and a left press on the line edit both toggle the popup through
 * OpenPopup and ClosePopup. An event filter on the popup turns its hiding, whatever caused it,
 * into PopupClosed. The wanted height is shared: SetPopupHeight and the grip write it, and
 * OpenPopup fits a copy of it to the screen.
 */
#include "DropDownField.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace {

// Resizes the popup it sits in by hand: a window manager does not resize a popup window, so the
// grip's own request to it would do nothing there.
class TPopupGrip : public QSizeGrip {
public:
    TPopupGrip(QWidget* parent, std::function<void(int)> resized)
        : QSizeGrip(parent), m_resized(std::move(resized)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QSizeGrip::mousePressEvent(event);
            return;
        }
        // Global coordinates, because the grip moves along with the corner it drags.
        m_start = event->globalPosition().toPoint();
        m_startSize = window()->size();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_dragging) {
            return;
        }
        // Measured from the press, not from the last move, so a stop at the minimum adds no drift.
        // From 300 x 340, a drag by (20, -50) gives 320 x 290, if the minimum allows it.
        const QPoint moved = event->globalPosition().toPoint() - m_start;
        QWidget* popup = window();
        const QSize minimum = popup->minimumSizeHint().expandedTo(QSize(80, 60));
        popup->resize(QSize(m_startSize.width() + moved.x(), m_startSize.height() + moved.y())
                          .expandedTo(minimum));
        m_resized(popup->height());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_dragging = false;
        event->accept();
    }

private:
    QPoint m_start;
    QSize m_startSize;
    bool m_dragging = false;
    std::function<void(int)> m_resized;
};

} // namespace

TDropDownField::TDropDownField(QWidget* parent) : QWidget(parent) {
    // The field and its button share one frame, so that they read as one control.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_field = new QLineEdit(frame);
    m_field->setReadOnly(true);
    m_field->setFrame(false);
    m_field->installEventFilter(this);
    m_button = new QToolButton(frame);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    const int side = m_field->sizeHint().height();
    m_button->setFixedWidth(side);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (IsPopupOpen()) {
            ClosePopup();
        } else {
            OpenPopup();
        }
    });
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    row->addWidget(m_field, 1);
    row->addWidget(m_button);
    setFocusProxy(m_field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // As a Qt::Popup the frame is a window of its own that Qt closes on a press outside it, yet it
    // stays a child and is deleted with the field.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    m_popup->installEventFilter(this);
    auto* column = new QVBoxLayout(m_popup);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* gripRow = new QHBoxLayout;
    gripRow->setContentsMargins(0, 0, 0, 0);
    gripRow->addStretch(1);
    // The height the user gives the popup is kept for the next time; the width is not.
    auto* grip = new TPopupGrip(m_popup, [this](int height) { m_popupHeight = height; });
    gripRow->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);
    column->addLayout(gripRow);
}

void TDropDownField::SetText(const QString& text) {
    m_field->setText(text);
    // Back at the start, so a text too long for the field shows its beginning.
    m_field->setCursorPosition(0);
    m_field->setToolTip(text);
}

QString TDropDownField::Text() const {
    return m_field->text();
}

// Null is allowed and leaves just the grip row. The former content is deleted at once, so pointers
// to it must not be used afterwards.
void TDropDownField::SetPopupContent(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(m_popup->layout());
    if (m_content != nullptr) {
        column->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (content != nullptr) {
        content->setParent(m_popup);
        column->insertWidget(0, content, 1);
    }
}

void TDropDownField::SetPopupHeight(int height) {
    m_popupHeight = height;
}

void TDropDownField::OpenPopup() {
    if (IsPopupOpen()) {
        return;
    }
    const QRect screen = this->screen()->availableGeometry();
    const int width = this->width();
    // Only this local height is cut to fit; m_popupHeight stays as wanted for the next opening.
    int height = qMin(m_popupHeight, screen.height());
    const QPoint below = mapToGlobal(QPoint(0, this->height()));
    const QPoint above = mapToGlobal(QPoint(0, 0));
    int top = below.y();
    // bottom() is the last row inside the screen, hence the + 1. On rows 0 to 1079, with a field
    // 24 high at 900 and a height of 340, 924 + 340 passes 1080; 900 rows are free above, so the
    // popup opens at 560. If neither side has room, the larger one is used and the height cut to
    // it.
    if (below.y() + height > screen.bottom() + 1) {
        const int roomBelow = screen.bottom() + 1 - below.y();
        const int roomAbove = above.y() - screen.top();
        if (roomAbove >= height || roomAbove > roomBelow) {
            height = qMin(height, roomAbove);
            top = above.y() - height;
        } else {
            height = roomBelow;
        }
    }
    // Keeps the popup's right edge on the screen. The qMax keeps the upper bound from falling
    // below the lower one when the field is wider than the screen.
    const int left =
        qBound(screen.left(), below.x(), qMax(screen.left(), screen.right() + 1 - width));
    // Undoes what eventFilter may have set at the last closing; otherwise later presses elsewhere
    // would be lost too.
    m_popup->setAttribute(Qt::WA_NoMouseReplay, false);
    m_popup->setGeometry(left, top, width, height);
    m_popup->show();
    if (m_content != nullptr) {
        m_content->setFocus();
    }
    emit PopupOpened();
}

void TDropDownField::ClosePopup() {
    m_popup->hide();
}

bool TDropDownField::IsPopupOpen() const {
    return m_popup->isVisible();
}

bool TDropDownField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (IsPopupOpen()) {
            ClosePopup();
        } else {
            OpenPopup();
        }
        return true;
    }
    if (watched == m_popup) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press on the field closes the popup and ends there; passed on to the field, it
            // would open the popup again at once.
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // The rectangle takes in the arrow button as well, whose click would also reopen the
            // popup.
            if (rect().contains(mapFromGlobal(at))) {
                m_popup->setAttribute(Qt::WA_NoMouseReplay);
            }
        } else if (event->type() == QEvent::Hide) {
            emit PopupClosed();
        }
    }
    return QWidget::eventFilter(watched, event);
}
