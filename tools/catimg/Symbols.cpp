/*
 * Draws small catalogue pictures as plain vector shapes and finds the drawing routine by name. The
 * lookup table pairs a text key with a function, and both the drawing entry point and the list of
 * names read that one table, so a new entry becomes drawable and listed together. The routines
 * paint around the origin in the caller's coordinates, body first and details over it, because
 * later shapes cover earlier ones. They change the pen and brush freely and leave it to the entry
 * point to put the painter back as it was.
 */
#include "Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <map>

namespace {

// Colours of one drawing: solid shapes and the details cut into them.
struct TInk {
    QColor fg;
    QColor detail;
};

// Without a pen a shape keeps exactly the size given; an outline would widen it by half the pen's
// width on each side.
void Fill(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

// The empty brush matters for ellipses: after this call drawEllipse gives a ring and leaves what
// lies inside it visible.
void Stroke(QPainter& p, const QColor& c, qreal width) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Sets its own pen and brush, so it can follow Stroke directly, but it also leaves them changed
// for whatever is drawn next.
void Dots(QPainter& p, const QColor& c, const QList<QPointF>& centres, qreal r) {
    Fill(p, c);
    for (const QPointF& centre : centres) {
        p.drawEllipse(centre, r, r);
    }
}

void Film(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-27, -18, 54, 36), 3, 3);
    Fill(p, ink.detail);
    // Holes are 4.5 wide at a pitch of 9: the first starts at -24.5 and the sixth at -24.5 + 5 * 9
    // = 20.5, ending at 25, still inside the film's edge at 27.
    for (int i = 0; i < 6; ++i) {
        const qreal x = -24.5 + i * 9;
        p.drawRect(QRectF(x, -15.5, 4.5, 4));
        p.drawRect(QRectF(x, 11.5, 4.5, 4));
    }
    p.drawPolygon(QPolygonF({QPointF(-6, -8), QPointF(-6, 8), QPointF(9, 0)}));
}

void Note(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    // drawEllipse has no angle, so the origin moves to the note head's centre and the axes turn
    // there. The restore is needed before the second head, whose translation would otherwise add
    // to this one.
    p.save();
    p.translate(-11, 13);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 7.5, 5.5);
    p.restore();
    p.save();
    p.translate(13, 9);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 7.5, 5.5);
    p.restore();
    p.drawRect(QRectF(-5.5, -15, 3.2, 28));
    p.drawRect(QRectF(18.5, -19, 3.2, 28));
    p.drawPolygon(QPolygonF(
        {QPointF(-5.5, -15), QPointF(21.7, -21), QPointF(21.7, -13.5), QPointF(-5.5, -7.5)}));
}

void Disc(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawEllipse(QPointF(0, 0), 21, 21);
    Stroke(p, ink.detail, 1.2);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arcs run from 100 to 160 and from 280 to 340 degrees, opposite each other.
    p.drawArc(QRectF(-16, -16, 32, 32), 100 * 16, 60 * 16);
    p.drawArc(QRectF(-16, -16, 32, 32), 280 * 16, 60 * 16);
    Fill(p, ink.detail);
    p.drawEllipse(QPointF(0, 0), 6.5, 6.5);
    Fill(p, ink.fg);
    p.drawEllipse(QPointF(0, 0), 2.5, 2.5);
}

void Smartphone(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-13, -22, 26, 44), 4.5, 4.5);
    Fill(p, ink.detail);
    p.drawRoundedRect(QRectF(-10.5, -17.5, 21, 35), 1.5, 1.5);
    Stroke(p, ink.detail, 1.4);
    p.drawLine(QPointF(-3, -20), QPointF(3, -20));
}

void PhoneKeypad(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-12, -22, 24, 44), 5, 5);
    Fill(p, ink.detail);
    p.drawRect(QRectF(-8, -18, 16, 13));
    QList<QPointF> keys;
    for (int row = 0; row < 3; ++row) {
        for (int col = -1; col <= 1; ++col) {
            // Columns fall at -5.5, 0 and 5.5, rows at 1.5, 8 and 14.5, below the screen that ends
            // at -5.
            keys.append(QPointF(col * 5.5, 1.5 + row * 6.5));
        }
    }
    Dots(p, ink.detail, keys, 1.8);
}

void PhoneFlip(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-12, -22, 24, 21), 5, 5);
    p.drawRoundedRect(QRectF(-12, 1, 24, 21), 5, 5);
    Fill(p, ink.detail);
    p.drawRect(QRectF(-8, -18, 16, 12));
    QList<QPointF> keys;
    for (int row = 0; row < 2; ++row) {
        for (int col = -1; col <= 1; ++col) {
            keys.append(QPointF(col * 5.5, 9 + row * 6));
        }
    }
    Dots(p, ink.detail, keys, 1.8);
}

void Tablet(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-26, -18, 52, 36), 4.5, 4.5);
    Fill(p, ink.detail);
    p.drawRect(QRectF(-21, -14, 40, 28));
    Dots(p, ink.detail, {QPointF(22.5, 0)}, 1.5);
}

void PlayerWheel(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-14, -22, 28, 44), 5, 5);
    Fill(p, ink.detail);
    p.drawRect(QRectF(-10, -18, 20, 15));
    Stroke(p, ink.detail, 2.2);
    p.drawEllipse(QPointF(0, 10), 8, 8);
    Dots(p, ink.detail, {QPointF(0, 10)}, 2.6);
}

void Player(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-26, -16, 52, 32), 6, 6);
    Fill(p, ink.detail);
    p.drawRect(QRectF(-21, -11.5, 28, 23));
    Stroke(p, ink.detail, 2.0);
    p.drawEllipse(QPointF(16.5, 0), 5.5, 5.5);
    Dots(p, ink.detail, {QPointF(16.5, 0)}, 1.6);
}

void Tv(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-27, -21, 54, 34), 2.5, 2.5);
    // The neck spans 12 to 17, overlapping the set, which ends at 13, and the foot, which starts
    // at 16.5, so no gap shows between them.
    p.drawRect(QRectF(-2.5, 12, 5, 5));
    p.drawRoundedRect(QRectF(-13, 16.5, 26, 4), 2, 2);
    Fill(p, ink.detail);
    p.drawRect(QRectF(-24, -18, 48, 28));
    Fill(p, ink.fg);
    p.drawPolygon(QPolygonF({QPointF(-5, -10), QPointF(-5, 4), QPointF(8, -3)}));
}

void Laptop(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-21, -21, 42, 30), 2.5, 2.5);
    p.drawPolygon(
        QPolygonF({QPointF(-27, 11), QPointF(27, 11), QPointF(23, 17), QPointF(-23, 17)}));
    Fill(p, ink.detail);
    p.drawRect(QRectF(-18, -18, 36, 24));
}

// Paints with whatever brush is current, so the caller has to call Fill first. The bars are
// centred on c and reach arm units each way: an arm of 6 gives a cross 12 across.
void Cross(QPainter& p, const QPointF& c, qreal arm, qreal width) {
    p.drawRect(QRectF(c.x() - arm, c.y() - width / 2, 2 * arm, width));
    p.drawRect(QRectF(c.x() - width / 2, c.y() - arm, width, 2 * arm));
}

void Gamepad(QPainter& p, const TInk& ink) {
    QPainterPath body;
    body.addRoundedRect(QRectF(-25, -14, 50, 20), 9, 9);
    QPainterPath grips;
    grips.addEllipse(QPointF(-17, 5), 9, 12);
    grips.addEllipse(QPointF(17, 5), 9, 12);
    // Uniting merges the outlines. Merely adding the grips to the body path would leave holes
    // where they overlap, since a path is filled by the odd-even rule unless told otherwise.
    body = body.united(grips);
    Fill(p, ink.fg);
    p.drawPath(body);
    Fill(p, ink.detail);
    Cross(p, QPointF(-14, -3), 6, 3.6);
    Dots(p, ink.detail, {QPointF(14, -8), QPointF(14, 2), QPointF(9, -3), QPointF(19, -3)}, 2.4);
}

void Handheld(QPainter& p, const TInk& ink) {
    Fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-30, -15, 60, 30), 13, 13);
    Fill(p, ink.detail);
    p.drawRect(QRectF(-15, -11, 30, 22));
    Cross(p, QPointF(-22.5, 0), 4.5, 3);
    Dots(p, ink.detail, {QPointF(22.5, -4.5), QPointF(22.5, 4.5), QPointF(18, 0), QPointF(27, 0)},
         1.8);
}

void Bell(QPainter& p, const TInk& ink) {
    QPainterPath bell;
    bell.moveTo(-19, 12);
    bell.cubicTo(-13, 6, -14, -4, -12, -9);
    bell.cubicTo(-9, -17, 9, -17, 12, -9);
    bell.cubicTo(14, -4, 13, 6, 19, 12);
    // Closing draws the straight lower edge from (19, 12) back to (-19, 12).
    bell.closeSubpath();
    Fill(p, ink.fg);
    p.drawPath(bell);
    p.drawEllipse(QPointF(0, -17), 3, 3);
    p.drawEllipse(QPointF(0, 16), 5, 5);
    Stroke(p, ink.fg, 2.4);
    // The two arcs mirror each other about x = 0: 100 to 180 degrees on the left becomes 0 to 80
    // on the right.
    p.drawArc(QRectF(-27, -17, 14, 22), 100 * 16, 80 * 16);
    p.drawArc(QRectF(13, -17, 14, 22), 0, 80 * 16);
}

using TSymbol = std::function<void(QPainter&, const TInk&)>;

// Built on the first call and shared afterwards. The map keeps its keys sorted, which is why
// KnownSymbols lists them alphabetically and not in the order written here.
const std::map<QString, TSymbol>& Symbols() {
    static const std::map<QString, TSymbol> symbols = {
        {QStringLiteral("film"), Film},
        {QStringLiteral("note"), Note},
        {QStringLiteral("disc"), Disc},
        {QStringLiteral("smartphone"), Smartphone},
        {QStringLiteral("phone_keypad"), PhoneKeypad},
        {QStringLiteral("phone_flip"), PhoneFlip},
        {QStringLiteral("tablet"), Tablet},
        {QStringLiteral("player_wheel"), PlayerWheel},
        {QStringLiteral("player"), Player},
        {QStringLiteral("tv_box"), Tv},
        {QStringLiteral("laptop"), Laptop},
        {QStringLiteral("gamepad"), Gamepad},
        {QStringLiteral("handheld"), Handheld},
        {QStringLiteral("bell"), Bell},
    };
    return symbols;
}

} // namespace

bool DrawSymbol(QPainter& painter, const QString& name, const QColor& foreground,
                const QColor& detail) {
    // The match is exact, letter case included, and comes before save, so an unknown name leaves
    // the painter untouched.
    const auto found = Symbols().find(name);
    if (found == Symbols().end()) {
        return false;
    }
    painter.save();
    found->second(painter, TInk{foreground, detail});
    painter.restore();
    return true;
}

QString KnownSymbols() {
    QStringList names;
    for (const auto& entry : Symbols()) {
        names.append(entry.first);
    }
    return names.join(QStringLiteral(", "));
}
