/*
 * Paints the button pictures as vector shapes at run time, so one description serves any size and
 * screen scale. ButtonPicture prepares a transparent pixmap and a painter, and Draw picks the
 * shapes for the requested picture, with Polygon, Arrow and WhiteStroke as its helpers.
 * Coordinates are in sixteenths of the side. Some shapes are placed from the centre and others
 * from the origin, so the area must be square and start at (0, 0), as ButtonPicture passes it.
 */
#include "ButtonPictures.h"

#include "widgets/Pictures.h"
#include <QGuiApplication>
#include <QPainter>

#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Round caps reach half the width past each end: the plus sign's 2.2 u stroke from -4 u to 4 u
// covers -5.1 u to 5.1 u.
QPen WhiteStroke(qreal width) {
    return {Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin};
}

// Needs at least one point, since the path starts at points.first(). The last point is joined back
// to the first, so callers don't repeat it.
void Polygon(QPainter& painter, const QList<QPointF>& points, const QColor& fill,
             const QColor& edge) {
    QPainterPath path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    path.closeSubpath();
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(fill);
    painter.drawPath(path);
}

// An arrow pointing up (or down), in the window's blue.
void Arrow(QPainter& painter, qreal u, bool up) {
    QList<QPointF> points{{8 * u, 2 * u},     {14 * u, 8.5 * u}, {10.5 * u, 8.5 * u},
                          {10.5 * u, 14 * u}, {5.5 * u, 14 * u}, {5.5 * u, 8.5 * u},
                          {2 * u, 8.5 * u}};
    if (!up) {
        for (QPointF& point : points) {
            // Mirrors the arrow top to bottom within the 16 u square: the tip at 2 u moves to 14 u
            // and the tail's end from 14 u to 2 u.
            point.setY(16 * u - point.y());
        }
    }
    Polygon(painter, points, QColor(70, 120, 200), QColor(30, 60, 120));
}

// Draws on a 16 x 16 grid scaled by u.
void Draw(QPainter& p, TButtonPicture picture, const QRectF& area) {
    // One grid unit in painter coordinates: a side of 24 gives 1.5, so a shape 4 u wide is 6
    // across.
    const qreal u = area.width() / 16.0;
    const QPointF c = area.center();
    switch (picture) {
    case TButtonPicture::Add:
        Pictures::DrawShadedDisc(p, area, QColor(46, 160, 67));
        p.setPen(WhiteStroke(2.2 * u));
        p.drawLine(c + QPointF(-4 * u, 0), c + QPointF(4 * u, 0));
        p.drawLine(c + QPointF(0, -4 * u), c + QPointF(0, 4 * u));
        break;
    case TButtonPicture::Remove:
        Pictures::DrawShadedDisc(p, area, QColor(204, 50, 40));
        p.setPen(WhiteStroke(2.2 * u));
        p.drawLine(c + QPointF(-4 * u, 0), c + QPointF(4 * u, 0));
        break;
    case TButtonPicture::Convert:
        Pictures::DrawShadedDisc(p, area, QColor(235, 130, 20));
        // The triangle reaches further right than left so that it looks centred: the mean of its
        // corners' x is about -0.17 u, close to the disc's centre.
        Polygon(p,
                {c + QPointF(-2.5 * u, -4.5 * u), c + QPointF(4.5 * u, 0),
                 c + QPointF(-2.5 * u, 4.5 * u)},
                Qt::white, Qt::white);
        break;
    case TButtonPicture::Terminate:
        Pictures::DrawShadedDisc(p, area, QColor(190, 40, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.x() - 3.5 * u, c.y() - 3.5 * u, 7 * u, 7 * u), u, u);
        break;
    case TButtonPicture::Pause:
        Pictures::DrawShadedDisc(p, area, QColor(60, 110, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The bars cover -3.5 u to -1 u and 1 u to 3.5 u, leaving a gap of 2 u around the centre.
        p.drawRect(QRectF(c.x() - 3.5 * u, c.y() - 4 * u, 2.5 * u, 8 * u));
        p.drawRect(QRectF(c.x() + 1 * u, c.y() - 4 * u, 2.5 * u, 8 * u));
        break;
    case TButtonPicture::Options: {
        // A cog wheel.
        p.setPen(QPen(QColor(60, 70, 90), u * 0.6));
        p.setBrush(QColor(130, 140, 160));
        // Eight teeth 45 degrees apart close the circle. Each turn is undone by restore(),
        // otherwise the translations and rotations would add up and carry the teeth away.
        for (int tooth = 0; tooth < 8; ++tooth) {
            p.save();
            p.translate(c);
            p.rotate(tooth * 45.0);
            p.drawRect(QRectF(-1.3 * u, -7.3 * u, 2.6 * u, 3 * u));
            p.restore();
        }
        // Drawn after the teeth, which reach from 4.3 u to 7.3 u from the centre; the wheel's
        // radius of 5.2 u hides their inner ends.
        p.drawEllipse(c, 5.2 * u, 5.2 * u);
        // The hub is painted in a fixed light blue, not cut out, so the button's background
        // doesn't show through it.
        p.setBrush(QColor(207, 226, 250));
        p.drawEllipse(c, 2 * u, 2 * u);
        break;
    }
    case TButtonPicture::Help: {
        Pictures::DrawShadedDisc(p, area, QColor(41, 98, 200));
        QFont font = QGuiApplication::font();
        font.setBold(true);
        // A pixel size, unlike a point size, follows the grid: 11 u is 22 for a side of 32.
        font.setPixelSize(qRound(11 * u));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(area, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case TButtonPicture::About:
        Pictures::DrawShadedDisc(p, area, QColor(41, 98, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c + QPointF(0, -3.6 * u), 1.2 * u, 1.2 * u);
        p.drawRoundedRect(QRectF(c.x() - 1.1 * u, c.y() - 1.3 * u, 2.2 * u, 6 * u), 0.5 * u,
                          0.5 * u);
        break;
    case TButtonPicture::Exit:
        // A door left open and an arrow leaving it.
        p.setPen(QPen(QColor(90, 60, 30), u * 0.8));
        p.setBrush(QColor(170, 120, 70));
        p.drawRect(QRectF(2 * u, 1.5 * u, 7 * u, 13 * u));
        // Painted after the door, whose right edge is at 9 u, so the arrow's tail from 7 u lies
        // over it.
        Polygon(p,
                {{7 * u, 6.5 * u},
                 {11 * u, 6.5 * u},
                 {11 * u, 4 * u},
                 {15 * u, 8 * u},
                 {11 * u, 12 * u},
                 {11 * u, 9.5 * u},
                 {7 * u, 9.5 * u}},
                QColor(46, 160, 67), QColor(20, 90, 30));
        break;
    case TButtonPicture::MoveUp:
        Arrow(p, u, true);
        break;
    case TButtonPicture::MoveDown:
        Arrow(p, u, false);
        break;
    case TButtonPicture::LoadBatch:
        // An open folder.
        Polygon(p,
                {{1 * u, 3 * u},
                 {6 * u, 3 * u},
                 {7.5 * u, 4.5 * u},
                 {14 * u, 4.5 * u},
                 {14 * u, 13.5 * u},
                 {1 * u, 13.5 * u}},
                QColor(220, 170, 60), QColor(140, 100, 20));
        // The front flap goes over the back and shares its bottom edge at 13.5 u; its slanted
        // sides make the folder look open.
        Polygon(p, {{3 * u, 7 * u}, {15.5 * u, 7 * u}, {13.5 * u, 13.5 * u}, {1 * u, 13.5 * u}},
                QColor(250, 210, 100), QColor(140, 100, 20));
        break;
    case TButtonPicture::SaveBatch:
        // A floppy disk.
        p.setPen(QPen(QColor(30, 50, 100), u * 0.7));
        p.setBrush(QColor(60, 90, 170));
        p.drawRoundedRect(QRectF(1.5 * u, 1.5 * u, 13 * u, 13 * u), u, u);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4 * u, 1.5 * u, 8 * u, 5 * u));
        p.setBrush(QColor(200, 210, 230));
        p.drawRect(QRectF(3.5 * u, 9 * u, 9 * u, 5.5 * u));
        break;
    case TButtonPicture::Clear:
        // A sheet crossed out.
        p.setPen(QPen(QColor(120, 120, 130), u * 0.7));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3 * u, 1.5 * u, 10 * u, 13 * u));
        p.setPen(QPen(QColor(200, 40, 40), 2 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5 * u, 4 * u), QPointF(11.5 * u, 12 * u));
        p.drawLine(QPointF(11.5 * u, 4 * u), QPointF(4.5 * u, 12 * u));
        break;
    }
}

} // namespace

QPixmap ButtonPicture(TButtonPicture picture, int side) {
    // Falls back to a ratio of 1 when there is no application object to ask.
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    // Sized in device pixels, while painting stays in logical ones: side 24 at ratio 2 gives 48 x
    // 48 pixels still addressed as 0 to 24. The ratio has to be set before the painter is opened
    // for its coordinates to scale.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared before anything is painted; the parts
    // no shape covers stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, picture, QRectF(0, 0, side, side));
    return pixmap;
}
