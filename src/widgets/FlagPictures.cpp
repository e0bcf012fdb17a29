/*
 * Paints small flags from a table instead of loading image files. FlagPicture strips the prefix
 * from the name, looks the rest up in Flags and hands the entry to DrawFlag. That fills the pixmap
 * with the border colour, lays the stripes inside it and passes the marks one by one to DrawMark,
 * later ones covering earlier ones. The table is in grid units, which DrawFlag turns into pixels
 * by one factor across and one down, so an entry does not depend on the picture's size.
 */
#include "FlagPictures.h"

#include <QPainter>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A flag is drawn on a field of GridWidth x GridHeight units inside its border; at the list's
// size one unit is one pixel, so stripes and bars given in whole units stay sharp.
constexpr qreal GridWidth = 18;
constexpr qreal GridHeight = 12;

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb BorderColour = qRgb(64, 64, 64);

// The kind decides how DrawMark reads the other members of TMark: how many Points it needs, and
// whether Size and Angle count at all. Points are not checked, so a Bar, Checker or Line must
// bring two and the round kinds and Star one.
enum class TMarkKind {
    Bar,     // a rectangle from Points[0] to Points[1], edges on whole pixels
    Checker, // a rectangle like Bar of one-unit squares, Colour and white by turns
    Disc,    // a disc round Points[0] with the radius Size
    Ring,    // the outline of the disc round Points[0] with the radius Size, a third as wide
    Star,    // a five-pointed star round Points[0], outer radius Size, first point at Angle
    Polygon, // a filled polygon through the points
    Outline, // the outline of the polygon through the points, Size wide
    Line,    // a line from Points[0] to Points[1], Size wide
    HalfDisc // the half of a disc round Points[0] (radius Size) from Angle on, counter-clockwise
};

// Points and Size are in grid units, with the origin at the field's top left inside the border and
// y growing downwards.
struct TMark {
    TMarkKind Kind;
    QRgb Colour;
    std::vector<QPointF> Points;
    qreal Size = 0;
    qreal Angle = 0; // degrees, counter-clockwise from the right
};

// Stripes of the field, each with its share, then the marks on top, in drawing order.
struct TFlag {
    // Compared exactly, case included, with what follows the prefix in the name given to
    // FlagPicture.
    const char* Key; // the language key in upper case
    Qt::Orientation Stripes;
    std::vector<std::pair<QRgb, int>> Field;
    std::vector<TMark> Marks;
};

// The right and bottom edges are exclusive: a bar from (3, 1) to (5, 4) covers columns 3 and 4 and
// rows 1 to 3 at one pixel a unit.
TMark Bar(QRgb colour, qreal left, qreal top, qreal right, qreal bottom) {
    return {TMarkKind::Bar, colour, {{left, top}, {right, bottom}}};
}

// A cross of a bar across and a bar down, each the given width, crossing at the point.
std::vector<TMark> Cross(QRgb colour, qreal x, qreal y, qreal width) {
    // The point is the middle of both bars. Cross(White, 7, 6, 2) gives a bar down from x 6 to 8
    // and one across from y 5 to 7, both running the full length of the field.
    const qreal half = width / 2;
    return {Bar(colour, x - half, 0, x + half, GridHeight),
            Bar(colour, 0, y - half, GridWidth, y + half)};
}

TMark Disc(QRgb colour, qreal x, qreal y, qreal radius) {
    return {TMarkKind::Disc, colour, {{x, y}}, radius};
}

// The default of 90 degrees points the star upwards; 180 turns its first point to the left.
TMark Star(QRgb colour, qreal x, qreal y, qreal radius, qreal angle = 90) {
    return {TMarkKind::Star, colour, {{x, y}}, radius, angle};
}

// Joins single marks and whole lists, such as those of Cross, into one list. The fold adds them
// from left to right, and that order is the drawing order, so what lies on top must come last.
template <typename... TMarks> std::vector<TMark> Marks(TMarks&&... parts) {
    std::vector<TMark> result;
    const auto add = [&result](auto&& part) {
        if constexpr (std::is_same_v<std::decay_t<decltype(part)>, TMark>) {
            result.push_back(part);
        } else {
            result.insert(result.end(), part.begin(), part.end());
        }
    };
    (add(std::forward<TMarks>(parts)), ...);
    return result;
}

// Built on the first call and kept until the program ends, so references into it stay valid.
// Several pictures rest on overpainting: the Turkish crescent is a white disc partly covered by a
// smaller one in the field's red, set 0.9 to the right, and the Norwegian cross is a white one 4
// wide under a blue one 2 wide, which leaves a white edge of 1 on either side. Reordering such
// marks would hide the smaller shape.
const std::vector<TFlag>& Flags() {
    static const std::vector<TFlag> flags = [] {
        const QRgb nordicRed = qRgb(200, 16, 46);
        std::vector<TFlag> list{
            {"BULGARIAN",
             Qt::Horizontal,
             {{White, 1}, {qRgb(0, 150, 110), 1}, {qRgb(214, 38, 18), 1}},
             {}},
            {"CHINESE",
             Qt::Horizontal,
             {{qRgb(238, 28, 37), 1}},
             {Star(qRgb(255, 222, 0), 3.2, 3.2, 2.5), Star(qRgb(255, 222, 0), 6.4, 1.3, 0.9),
              Star(qRgb(255, 222, 0), 7.7, 2.7, 0.9), Star(qRgb(255, 222, 0), 7.7, 4.5, 0.9),
              Star(qRgb(255, 222, 0), 6.4, 5.9, 0.9)}},
            {"CROATIAN",
             Qt::Horizontal,
             {{qRgb(255, 0, 0), 1}, {White, 1}, {qRgb(23, 23, 150), 1}},
             {{TMarkKind::Checker, qRgb(255, 0, 0), {{7, 3}, {11, 8}}}}},
            {"CZECH",
             Qt::Horizontal,
             {{White, 1}, {qRgb(215, 20, 26), 1}},
             {{TMarkKind::Polygon, qRgb(17, 69, 126), {{0, 0}, {9, 6}, {0, 12}}}}},
            {"DANISH", Qt::Horizontal, {{nordicRed, 1}}, Cross(White, 7, 6, 2)},
            {"DUTCH",
             Qt::Horizontal,
             {{qRgb(174, 28, 40), 1}, {White, 1}, {qRgb(33, 70, 139), 1}},
             {}},
            {"ENGLISH", Qt::Horizontal, {{White, 1}}, Cross(qRgb(206, 17, 36), 9, 6, 2)},
            {"ESTONIAN", Qt::Horizontal, {{qRgb(0, 114, 206), 1}, {Black, 1}, {White, 1}}, {}},
            {"FINNISH", Qt::Horizontal, {{White, 1}}, Cross(qRgb(0, 47, 108), 7, 6, 2)},
            {"FRENCH",
             Qt::Vertical,
             {{qRgb(0, 35, 149), 1}, {White, 1}, {qRgb(237, 41, 57), 1}},
             {}},
            {"GEORGIAN",
             Qt::Horizontal,
             {{White, 1}},
             Marks(Cross(qRgb(255, 0, 0), 9, 6, 2), Bar(qRgb(255, 0, 0), 3, 1, 5, 4),
                   Bar(qRgb(255, 0, 0), 13, 1, 15, 4), Bar(qRgb(255, 0, 0), 3, 8, 5, 11),
                   Bar(qRgb(255, 0, 0), 13, 8, 15, 11))},
            {"GERMAN",
             Qt::Horizontal,
             {{Black, 1}, {qRgb(221, 0, 0), 1}, {qRgb(255, 206, 0), 1}},
             {}},
            {"GREEK",
             Qt::Horizontal,
             {{qRgb(13, 94, 175), 1},
              {White, 1},
              {qRgb(13, 94, 175), 1},
              {White, 1},
              {qRgb(13, 94, 175), 1},
              {White, 1},
              {qRgb(13, 94, 175), 1},
              {White, 1},
              {qRgb(13, 94, 175), 1}},
             {Bar(qRgb(13, 94, 175), 0, 0, 7, 7), Bar(White, 3, 0, 4, 7), Bar(White, 0, 3, 7, 4)}},
            {"HEBREW",
             Qt::Horizontal,
             {{White, 1}},
             {Bar(qRgb(0, 56, 184), 0, 1, 18, 3),
              Bar(qRgb(0, 56, 184), 0, 9, 18, 11),
              {TMarkKind::Outline, qRgb(0, 56, 184), {{9, 3.3}, {11.4, 7.4}, {6.6, 7.4}}, 0.8},
              {TMarkKind::Outline, qRgb(0, 56, 184), {{9, 8.7}, {11.4, 4.6}, {6.6, 4.6}}, 0.8}}},
            {"HINDU",
             Qt::Horizontal,
             {{qRgb(255, 153, 51), 1}, {White, 1}, {qRgb(19, 136, 8), 1}},
             {{TMarkKind::Ring, qRgb(0, 0, 128), {{9, 6}}, 1.7}}},
            {"HUNGARIAN",
             Qt::Horizontal,
             {{qRgb(206, 41, 57), 1}, {White, 1}, {qRgb(71, 112, 80), 1}},
             {}},
            {"ITALIAN",
             Qt::Vertical,
             {{qRgb(0, 146, 70), 1}, {White, 1}, {qRgb(206, 43, 55), 1}},
             {}},
            {"JAPANESE", Qt::Horizontal, {{White, 1}}, {Disc(qRgb(188, 0, 45), 9, 6, 3.6)}},
            {"KOREAN",
             Qt::Horizontal,
             {{White, 1}},
             {{TMarkKind::HalfDisc, qRgb(205, 46, 58), {{9, 6}}, 3.2, -33},
              {TMarkKind::HalfDisc, qRgb(0, 71, 160), {{9, 6}}, 3.2, 147},
              {TMarkKind::Line, Black, {{2.7, 3.6}, {4.3, 1.0}}, 1.4},
              {TMarkKind::Line, Black, {{13.7, 1.0}, {15.3, 3.6}}, 1.4},
              {TMarkKind::Line, Black, {{2.7, 8.4}, {4.3, 11.0}}, 1.4},
              {TMarkKind::Line, Black, {{13.7, 11.0}, {15.3, 8.4}}, 1.4}}},
            {"LATVIAN",
             Qt::Horizontal,
             {{qRgb(158, 48, 57), 2}, {White, 1}, {qRgb(158, 48, 57), 2}},
             {}},
            {"LITHUANIAN",
             Qt::Horizontal,
             {{qRgb(253, 185, 19), 1}, {qRgb(0, 106, 68), 1}, {qRgb(193, 39, 45), 1}},
             {}},
            {"NORWEGIAN",
             Qt::Horizontal,
             {{qRgb(186, 12, 47), 1}},
             Marks(Cross(White, 6, 6, 4), Cross(qRgb(0, 32, 91), 6, 6, 2))},
            {"POLISH", Qt::Horizontal, {{White, 1}, {qRgb(220, 20, 60), 1}}, {}},
            {"PORTUGUESE",
             Qt::Vertical,
             {{qRgb(0, 102, 0), 2}, {qRgb(255, 0, 0), 3}},
             {Disc(qRgb(255, 221, 0), 7, 6, 2.8), Disc(qRgb(255, 0, 0), 7, 6, 1.7),
              Disc(White, 7, 6, 0.8)}},
            {"PORTUGUESE_BRAZIL",
             Qt::Horizontal,
             {{qRgb(0, 156, 59), 1}},
             {{TMarkKind::Polygon, qRgb(255, 223, 0), {{1.5, 6}, {9, 1.3}, {16.5, 6}, {9, 10.7}}},
              Disc(qRgb(0, 39, 118), 9, 6, 2.9)}},
            {"ROMANIAN",
             Qt::Vertical,
             {{qRgb(0, 43, 127), 1}, {qRgb(252, 209, 22), 1}, {qRgb(206, 17, 38), 1}},
             {}},
            {"RUSSIAN",
             Qt::Horizontal,
             {{White, 1}, {qRgb(0, 57, 166), 1}, {qRgb(213, 43, 30), 1}},
             {}},
            {"SLOVAKIAN",
             Qt::Horizontal,
             {{White, 1}, {qRgb(11, 78, 162), 1}, {qRgb(238, 28, 37), 1}},
             {{TMarkKind::Polygon,
               White,
               {{3.5, 2.5}, {8.5, 2.5}, {8.5, 7.5}, {6, 10}, {3.5, 7.5}}},
              {TMarkKind::Polygon,
               qRgb(238, 28, 37),
               {{4.2, 3.2}, {7.8, 3.2}, {7.8, 7.2}, {6, 9.1}, {4.2, 7.2}}},
              {TMarkKind::Line, White, {{6, 3.8}, {6, 8.2}}, 1},
              {TMarkKind::Line, White, {{4.8, 5.4}, {7.2, 5.4}}, 1}}},
            {"SLOVENIAN",
             Qt::Horizontal,
             {{White, 1}, {qRgb(0, 93, 164), 1}, {qRgb(237, 28, 36), 1}},
             {{TMarkKind::Polygon,
               qRgb(237, 28, 36),
               {{3.5, 1.5}, {7.5, 1.5}, {7.5, 5.5}, {5.5, 7.5}, {3.5, 5.5}}},
              {TMarkKind::Polygon,
               qRgb(0, 93, 164),
               {{4.1, 2.1}, {6.9, 2.1}, {6.9, 5.2}, {5.5, 6.7}, {4.1, 5.2}}},
              {TMarkKind::Polygon, White, {{4.1, 5.2}, {5.5, 3.3}, {6.9, 5.2}, {5.5, 6.7}}}}},
            {"SPANISH",
             Qt::Horizontal,
             {{qRgb(170, 21, 27), 1}, {qRgb(241, 191, 0), 2}, {qRgb(170, 21, 27), 1}},
             {}},
            {"SWEDISH",
             Qt::Horizontal,
             {{qRgb(0, 106, 167), 1}},
             Cross(qRgb(254, 204, 0), 7, 6, 2)},
            {"TURKISH",
             Qt::Horizontal,
             {{qRgb(227, 10, 23), 1}},
             {Disc(White, 6.6, 6, 3.6), Disc(qRgb(227, 10, 23), 7.5, 6, 2.9),
              Star(White, 11.2, 6, 1.9, 180)}},
            {"UKRAINIAN", Qt::Horizontal, {{qRgb(0, 87, 183), 1}, {qRgb(255, 215, 0), 1}}, {}},
            {"VIETNAMESE",
             Qt::Horizontal,
             {{qRgb(218, 37, 29), 1}},
             {Star(qRgb(255, 255, 0), 9, 6.3, 4.2)}},
        };
        return list;
    }();
    return flags;
}

// Takes a centre and a radius already in pixels and returns ten corners, 36 degrees apart, by
// turns on the outer and the inner circle.
QPolygonF StarPoints(const QPointF& centre, qreal radius, qreal angle) {
    QPolygonF star;
    // At this ratio the edges of a regular five-pointed star run straight through from one point
    // to another.
    const qreal inner = radius * 0.382;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? radius : inner;
        // With an angle of 90 the first corner lies at (0, -radius) from the centre, straight up
        // on the screen, and the next at 126 degrees on the inner circle.
        const qreal a = qDegreesToRadians(angle + i * 36.0);
        // The grid's y grows downwards; angles turn counter-clockwise as on paper.
        star << centre + QPointF(r * qCos(a), -r * qSin(a));
    }
    return star;
}

// Expects a painter whose origin is the field's top left; sx and sy are the pixels in one grid
// unit across and down.
void DrawMark(QPainter& painter, const TMark& mark, qreal sx, qreal sy) {
    const QColor colour = QColor::fromRgb(mark.Colour);
    const auto at = [sx, sy](const QPointF& p) { return QPointF(p.x() * sx, p.y() * sy); };
    // Whole pixels for bars, so their edges stay sharp.
    const auto pixelRect = [&at](const QPointF& a, const QPointF& b) {
        const QPointF tl = at(a);
        const QPointF br = at(b);
        // A QRect made of two corners includes both, so 1 is taken off the far one. Bars that
        // share an edge then meet without overlapping, since both round that edge to the same
        // pixel.
        return QRect(QPoint(qRound(tl.x()), qRound(tl.y())),
                     QPoint(qRound(br.x()) - 1, qRound(br.y()) - 1));
    };
    // Radii and line widths use the smaller factor, so circles stay round when the field's
    // proportions differ from the grid's. With sx 2 and sy 3, a radius of 3 becomes 6 pixels both
    // ways.
    const qreal scale = std::min(sx, sy);
    // Set anew for each mark, because rings, outlines and lines leave their own pen behind on the
    // shared painter.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (mark.Kind) {
    case TMarkKind::Bar:
        painter.fillRect(pixelRect(mark.Points[0], mark.Points[1]), colour);
        break;
    case TMarkKind::Checker: {
        const QPointF a = mark.Points[0];
        const QPointF b = mark.Points[1];
        // Squares are counted from the top left one, which gets the mark's colour. From (7, 3) to
        // (11, 8) that makes 4 columns and 5 rows, and the square at row 0, column 1 is white.
        for (int row = 0; a.y() + row < b.y(); ++row) {
            for (int column = 0; a.x() + column < b.x(); ++column) {
                const QPointF cell = a + QPointF(column, row);
                painter.fillRect(pixelRect(cell, cell + QPointF(1, 1)),
                                 (row + column) % 2 == 0 ? colour : QColor(White));
            }
        }
        break;
    }
    case TMarkKind::Disc:
        painter.drawEllipse(at(mark.Points[0]), mark.Size * scale, mark.Size * scale);
        break;
    case TMarkKind::Ring:
        // The pen is centred on the circle, so half its width falls outside the radius. A Size of
        // 1.7 at scale 1 gives a line about 0.57 wide, reaching about 1.98 from the centre.
        painter.setPen(QPen(colour, mark.Size * scale / 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at(mark.Points[0]), mark.Size * scale, mark.Size * scale);
        break;
    case TMarkKind::Star:
        painter.drawPolygon(StarPoints(at(mark.Points[0]), mark.Size * scale, mark.Angle));
        break;
    case TMarkKind::Polygon:
    case TMarkKind::Outline: {
        QPolygonF polygon;
        for (const QPointF& point : mark.Points) {
            polygon << at(point);
        }
        // The outline needs no repeated first point: drawPolygon joins the last point to it.
        if (mark.Kind == TMarkKind::Outline) {
            painter.setPen(QPen(colour, mark.Size * scale));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPolygon(polygon);
        break;
    }
    case TMarkKind::Line:
        // A flat cap ends the line exactly at its points; the pen's default square cap would
        // lengthen it by half its width at both ends.
        painter.setPen(QPen(colour, mark.Size * scale, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(at(mark.Points[0]), at(mark.Points[1]));
        break;
    case TMarkKind::HalfDisc: {
        const qreal r = mark.Size * scale;
        const QPointF c = at(mark.Points[0]);
        // drawChord counts in sixteenths of a degree, counter-clockwise from the right. The Korean
        // halves start at -33 (-528) and 147 (2352) and span 180 degrees each, so together they
        // fill the disc.
        painter.drawChord(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), qRound(mark.Angle * 16),
                          180 * 16);
        break;
    }
    }
}

QPixmap DrawFlag(const TFlag& flag, const QSize& size) {
    QPixmap pixmap(size);
    // The whole pixmap takes the border colour first; what the field leaves uncovered is a frame
    // one pixel wide. A picture of 20 x 14 has a field of 18 x 12, where one grid unit is one
    // pixel.
    pixmap.fill(QColor(BorderColour));
    const QRect field = pixmap.rect().adjusted(1, 1, -1, -1);
    QPainter painter(&pixmap);
    painter.translate(field.topLeft());
    // The clip is given in the moved coordinates, so it must follow the translate. It keeps marks
    // that reach the field's edge from painting over the border.
    painter.setClipRect(QRect(QPoint(0, 0), field.size()));

    // Stripes: each boundary rounded to a whole pixel.
    const bool across = flag.Stripes == Qt::Horizontal;
    const int length = across ? field.height() : field.width();
    // The shares are relative and need not add up to any fixed sum, but the sum must not be zero,
    // as it divides below.
    int total = 0;
    for (const auto& stripe : flag.Field) {
        total += stripe.second;
    }
    int done = 0;
    for (const auto& [colour, share] : flag.Field) {
        // Rounding running totals instead of single widths makes each stripe start where the one
        // before ended and the last end at the field's edge. Shares 2, 1, 2 on 12 pixels put the
        // boundaries at 4.8 and 7.2, so at 5 and 7, and the stripes are 5, 2 and 5 high.
        const int from = qRound(qreal(length) * done / total);
        done += share;
        const int to = qRound(qreal(length) * done / total);
        const QRect band = across ? QRect(0, from, field.width(), to - from)
                                  : QRect(from, 0, to - from, field.height());
        painter.fillRect(band, QColor::fromRgb(colour));
    }

    // Turned on only after the stripes, for the slanted and round marks.
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal sx = field.width() / GridWidth;
    const qreal sy = field.height() / GridHeight;
    for (const TMark& mark : flag.Marks) {
        DrawMark(painter, mark, sx, sy);
    }
    return pixmap;
}

} // namespace

// The name is the prefix followed by a key of the table, as in FLAGDANISH. Another prefix or an
// unknown key gives a null pixmap, which callers can test with isNull. The picture is painted anew
// on each call.
QPixmap FlagPicture(const QString& resourceName) {
    static const QString prefix = QStringLiteral("FLAG");
    if (!resourceName.startsWith(prefix)) {
        return {};
    }
    const QString key = resourceName.mid(prefix.size());
    for (const TFlag& flag : Flags()) {
        if (key == QLatin1String(flag.Key)) {
            return DrawFlag(flag, FlagPictureSize);
        }
    }
    return {};
}
