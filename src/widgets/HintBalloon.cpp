/*
 * Shows a frameless window shaped like a speech balloon whose tail points at a global position.
 * ShowBalloon stores the content and the point, then has Layout measure the texts, place the
 * window and build its outline. Painting uses only the rectangles and the path that Layout left
 * behind, so a change to text, font or point needs another Layout. A click and the single-shot
 * timer both end in HideBalloon.
 */
#include "HintBalloon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace {

constexpr int MaxTextWidth = 320; // the text wraps at this width
constexpr int Padding = 8;        // inside the body, around title and text
constexpr int TailHeight = 14;
constexpr int TailWidth = 14;
constexpr int TailInset = 22; // from the body's near edge to the tail's tip
constexpr int Radius = 7;

QFont TitleFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    return font;
}

} // namespace

THintBalloon::THintBalloon(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    // Keeps the keyboard in the window the user is working in when the balloon appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("THintBalloon"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &THintBalloon::HideBalloon);
}

void THintBalloon::ShowBalloon(const QString& title, const QString& text, const QPoint& globalPoint,
                               int timeoutMs) {
    m_title = title;
    m_text = text;
    m_tip = globalPoint;
    // Laid out before show, so that the window appears at its final place and shape.
    Layout();
    show();
    raise();
    update();
    if (timeoutMs > 0) {
        // Starting a running timer begins its time anew, and the stop below ends the countdown of
        // an earlier balloon.
        m_timer.start(timeoutMs);
    } else {
        m_timer.stop();
    }
}

void THintBalloon::ShowBalloon(const QString& title, const QString& text, const QWidget* target,
                               int timeoutMs) {
    const QPoint point = target != nullptr
                             ? target->mapToGlobal(QPoint(target->width() / 2, target->height()))
                             : QPoint();
    ShowBalloon(title, text, point, timeoutMs);
}

void THintBalloon::HideBalloon() {
    m_timer.stop();
    hide();
}

void THintBalloon::Layout() {
    const QFontMetrics titleMetrics(TitleFont(font()));
    const QFontMetrics textMetrics(font());
    // The width makes the text wrap; the height is merely ample room, as boundingRect returns the
    // space really used.
    const QRect wrap(0, 0, MaxTextWidth, 100000);
    const QSize titleSize = m_title.isEmpty()
                                ? QSize()
                                : titleMetrics.boundingRect(wrap, Qt::TextWordWrap, m_title).size();
    const QSize textSize = m_text.isEmpty()
                               ? QSize()
                               : textMetrics.boundingRect(wrap, Qt::TextWordWrap, m_text).size();
    const int gap = titleSize.isEmpty() || textSize.isEmpty() ? 0 : Padding / 2;
    // The lower limit of 22 + 14 = 36 leaves room for the tail under very short texts.
    const int bodyWidth =
        qMax(qMax(titleSize.width(), textSize.width()) + 2 * Padding, TailInset + TailWidth);
    const int bodyHeight = titleSize.height() + gap + textSize.height() + 2 * Padding;
    const QSize whole(bodyWidth, bodyHeight + TailHeight);

    // Below the point with the tail on top, or above it when there is no room below; shifted left
    // when it would leave the screen on the right.
    const QScreen* screen = QGuiApplication::screenAt(m_tip);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect avail = screen != nullptr ? screen->availableGeometry() : QRect(m_tip, whole);
    // On a screen 1080 high starting at 0, a balloon 100 high goes below a point at 980, but above
    // one at 981, with its top at 881. If it fits on neither side it goes below.
    const bool below = m_tip.y() + whole.height() <= avail.bottom() + 1 ||
                       m_tip.y() - whole.height() < avail.top();
    int left = m_tip.x() - TailInset;
    // The right edge is handled first, so the left edge wins when the balloon is wider than the
    // screen.
    left = qMin(left, avail.right() + 1 - whole.width());
    left = qMax(left, avail.left());
    const int top = below ? m_tip.y() : m_tip.y() - whole.height();
    setGeometry(QRect(QPoint(left, top), whole));

    m_body = QRect(0, below ? TailHeight : 0, bodyWidth, bodyHeight);
    m_titleRect = QRect(m_body.left() + Padding, m_body.top() + Padding, titleSize.width(),
                        titleSize.height());
    m_textRect = QRect(m_body.left() + Padding, m_titleRect.bottom() + 1 + gap, textSize.width(),
                       textSize.height());

    // The tail's tip sits on the point; its base stays inside the straight part of the body edge.
    const int tipX = qBound(Radius, m_tip.x() - left, bodyWidth - Radius);
    // The base runs to the right from the tip and slides back near the corner: in a body 216 wide
    // with the tip at 205 it starts at 195.
    const int baseX = qBound(Radius, tipX, bodyWidth - Radius - TailWidth);
    QPainterPath body;
    body.addRoundedRect(QRectF(m_body).adjusted(0.5, 0.5, -0.5, -0.5), Radius, Radius);
    QPainterPath tail;
    // Half a pixel inside the body's outline, so the two shapes overlap and unite without a line
    // between them.
    const qreal edge = below ? m_body.top() + 1.0 : m_body.bottom();
    tail.moveTo(tipX + 0.5, below ? 0.5 : whole.height() - 0.5);
    tail.lineTo(baseX + 0.5, edge);
    tail.lineTo(baseX + TailWidth + 0.5, edge);
    tail.closeSubpath();
    m_shape = body.united(tail).simplified();
    // The mask cuts the window to the outline, so the corners beside the tail neither show nor
    // take clicks.
    setMask(QRegion(m_shape.toFillPolygon().toPolygon()));
}

void THintBalloon::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawPath(m_shape);

    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.setFont(TitleFont(font()));
    painter.drawText(m_titleRect, Qt::TextWordWrap, m_title);
    painter.setFont(font());
    painter.drawText(m_textRect, Qt::TextWordWrap, m_text);
}

void THintBalloon::mousePressEvent(QMouseEvent* event) {
    event->accept();
    HideBalloon();
}
