/*
 * Supplies the icons and pictures of the program, drawing them with QPainter where the desktop
 * theme has none. The icon functions go through ThemeIcon, which prefers the theme's icon and
 * otherwise has DrawnIcon run a drawing function once for each size. The drawing functions measure
 * in fractions of the area they are given, so the same code serves 16 pixels and 256. HotPicture
 * and DisabledPicture instead take a finished picture and recolour it pixel by pixel.
 */
#include "Pictures.h"

#include "GradientPanel.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

namespace {

using TDraw = std::function<void(QPainter& painter, const QRectF& area)>;

// Sizes the drawn icons are made in; QIcon scales between them.
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Drawing each size afresh keeps the edges sharp, where scaling a single pixmap would blur them.
// The function gets a square area that starts at (0, 0).
QIcon DrawnIcon(const TDraw& draw) {
    QIcon icon;
    for (const int side : IconSizes) {
        QPixmap pixmap(side, side);
        // A new pixmap has undefined contents, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(0, 0, side, side));
        // Painting must be finished before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A round sign: a shaded disc of the colour with a white symbol drawn by the second function.
void DrawSign(QPainter& painter, const QRectF& area, const QColor& colour,
              const std::function<void(QPainter&, const QRectF&)>& symbol) {
    // The disc is painted while the argument is evaluated, so it lies under the symbol. The symbol
    // gets the disc's rectangle, not the whole area, and scales itself to that.
    symbol(painter, Pictures::DrawShadedDisc(painter, area, colour));
}

void DrawErrorSign(QPainter& painter, const QRectF& area) {
    DrawSign(painter, area, QColor(204, 32, 32), [](QPainter& p, const QRectF& disc) {
        // The cross reaches 0.22 of the disc's width from the centre each way. On a disc 28 wide
        // that is about 6.2 pixels, with strokes about 3.6 thick, well inside the rim.
        const qreal arm = disc.width() * 0.22;
        const QPointF centre = disc.center();
        QPen pen(Qt::white, disc.width() * 0.13, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        p.drawLine(centre + QPointF(arm, -arm), centre + QPointF(-arm, arm));
    });
}

void DrawInformationSign(QPainter& painter, const QRectF& area) {
    DrawSign(painter, area, QColor(41, 98, 200), [](QPainter& p, const QRectF& disc) {
        const qreal unit = disc.width();
        const QPointF centre = disc.center();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The dot of the "i" ends 0.165 above the centre and the stem starts 0.09 above it, which
        // leaves a gap of 0.075 of the disc's width.
        p.drawEllipse(centre + QPointF(0, -unit * 0.24), unit * 0.075, unit * 0.075);
        p.drawRoundedRect(
            QRectF(centre.x() - unit * 0.065, centre.y() - unit * 0.09, unit * 0.13, unit * 0.36),
            unit * 0.03, unit * 0.03);
    });
}

void DrawPlaySign(QPainter& painter, const QRectF& area) {
    DrawSign(painter, area, QColor(40, 150, 60), [](QPainter& p, const QRectF& disc) {
        const qreal unit = disc.width();
        const QPointF centre = disc.center();
        QPainterPath play;
        // The triangle reaches further right (0.27) than left (0.15), because its weight lies near
        // the upright side: its centre of gravity comes out at -0.01, almost on the disc's centre.
        play.moveTo(centre + QPointF(-unit * 0.15, -unit * 0.25));
        play.lineTo(centre + QPointF(unit * 0.27, 0));
        play.lineTo(centre + QPointF(-unit * 0.15, unit * 0.25));
        play.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(play);
    });
}

// The program's mark: a blue tile in the window's colours holding a strip of film and an arrow
// that turns it into something new.
void DrawApplicationMark(QPainter& painter, const QRectF& area) {
    // One unit is a sixteenth of the width, so on an area of 16 the numbers below are pixels. Only
    // the width is used, so the area should be square.
    const qreal unit = area.width() / 16.0;
    // Half a unit stays free all round, which keeps the outline, drawn centred on the tile's edge,
    // inside the area.
    const QRectF tile = area.adjusted(unit * 0.5, unit * 0.5, -unit * 0.5, -unit * 0.5);
    QLinearGradient shade(tile.topLeft(), tile.bottomLeft());
    shade.setColorAt(0.0, QColor(ConverterColors::GradientStart));
    shade.setColorAt(1.0, QColor(ConverterColors::GradientStart).darker(160));
    // The outline never gets thinner than one pixel, even in the smallest icons.
    painter.setPen(QPen(QColor(30, 60, 120), qMax(1.0, unit * 0.5)));
    painter.setBrush(shade);
    painter.drawRoundedRect(tile, unit * 3, unit * 3);

    // The film: a white frame with perforations at top and bottom.
    const QRectF film(tile.left() + unit * 2, tile.top() + unit * 3, unit * 8, unit * 9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 255));
    painter.drawRoundedRect(film, unit * 0.8, unit * 0.8);
    painter.setBrush(QColor(ConverterColors::GradientStart).darker(130));
    for (int hole = 0; hole < 3; ++hole) {
        // On an area of 16 the film runs from 2.5 to 10.5 and the holes start at 3.5, 6 and 8.5,
        // so the last one ends at 9.7.
        const qreal x = film.left() + unit * (1.0 + hole * 2.5);
        painter.drawRect(QRectF(x, film.top() + unit * 0.6, unit * 1.2, unit * 1.0));
        painter.drawRect(QRectF(x, film.bottom() - unit * 1.6, unit * 1.2, unit * 1.0));
    }
    // A play triangle on the film.
    QPainterPath play;
    play.moveTo(film.left() + unit * 3, film.top() + unit * 2.8);
    play.lineTo(film.left() + unit * 6, film.center().y());
    play.lineTo(film.left() + unit * 3, film.bottom() - unit * 2.8);
    play.closeSubpath();
    painter.setBrush(QColor(230, 120, 20));
    painter.drawPath(play);

    // The arrow pointing out of the film.
    QPainterPath arrow;
    const qreal mid = film.center().y();
    arrow.moveTo(film.right() + unit * 0.5, mid - unit * 1.0);
    arrow.lineTo(film.right() + unit * 2.0, mid - unit * 1.0);
    arrow.lineTo(film.right() + unit * 2.0, mid - unit * 2.5);
    // The tip lies at 15 on an area of 16, just inside the tile's right edge at 15.5.
    arrow.lineTo(film.right() + unit * 4.5, mid);
    arrow.lineTo(film.right() + unit * 2.0, mid + unit * 2.5);
    arrow.lineTo(film.right() + unit * 2.0, mid + unit * 1.0);
    arrow.lineTo(film.right() + unit * 0.5, mid + unit * 1.0);
    arrow.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
}

QIcon ThemeIcon(const QString& name, const TDraw& fallback) {
    // Asked first, since fromTheme() may return an empty icon for a name the theme lacks.
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    return DrawnIcon(fallback);
}

} // namespace

namespace Pictures {

// Returns the disc's rectangle so that a symbol can be placed on it. An area 32 wide gives a
// margin of 2, a disc 28 wide and an outline of 1. The painter keeps the pen and brush set here,
// so callers set their own before drawing on.
QRectF DrawShadedDisc(QPainter& painter, const QRectF& area, const QColor& colour) {
    const qreal margin = area.width() / 16.0;
    const QRectF disc = area.adjusted(margin, margin, -margin, -margin);
    // The light centre sits up and to the left, which makes the disc look lit from there.
    QRadialGradient shade(disc.center() - QPointF(disc.width() / 5, disc.height() / 5),
                          disc.width() * 0.75);
    shade.setColorAt(0.0, colour.lighter(135));
    shade.setColorAt(1.0, colour.darker(115));
    painter.setPen(QPen(colour.darker(150), qMax(1.0, area.width() / 32.0)));
    painter.setBrush(shade);
    painter.drawEllipse(disc);
    return disc;
}

QIcon ApplicationIcon() {
    return ThemeIcon(QStringLiteral("quorell"), DrawApplicationMark);
}

QIcon ErrorIcon() {
    return ThemeIcon(QStringLiteral("dialog-error"), DrawErrorSign);
}

QIcon InformationIcon() {
    return ThemeIcon(QStringLiteral("dialog-information"), DrawInformationSign);
}

QIcon PlayIcon() {
    return ThemeIcon(QStringLiteral("media-playback-start"), DrawPlaySign);
}

QPixmap ListBackgroundPicture(int side) {
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to each shape on its own, so the tile also shows faintly through the film drawn over
    // it.
    painter.setOpacity(0.18);
    DrawApplicationMark(painter, QRectF(0, 0, side, side));
    return picture;
}

// The result has exactly the size asked for, with the sign centred on a transparent ground. For
// 100 x 40 the sign is 40 a side and lands at (30, 0); in larger pictures it stops at 64.
QPixmap ErrorPicture(const QSize& size) {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    const int side = qMin(64, qMin(size.width(), size.height()));
    const QPixmap sign = ErrorIcon().pixmap(side, side);
    QPainter painter(&picture);
    // An icon may return a smaller pixmap than requested, so the centring uses the size it really
    // has.
    const QSize signSize = sign.deviceIndependentSize().toSize();
    painter.drawPixmap((size.width() - signSize.width()) / 2,
                       (size.height() - signSize.height()) / 2, sign);
    return picture;
}

QPixmap HotPicture(const QPixmap& picture) {
    // This format stores each pixel as one QRgb, which the cast below relies on, and its colours
    // are not multiplied by alpha, so they can be changed without touching the opacity. A null
    // picture has no rows and comes back null.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Move each channel a quarter of the way to white.
            const auto lighten = [](int channel) { return channel + (255 - channel) / 4; };
            line[x] = qRgba(lighten(qRed(pixel)), lighten(qGreen(pixel)), lighten(qBlue(pixel)),
                            qAlpha(pixel));
        }
    }
    return QPixmap::fromImage(image);
}

QPixmap DisabledPicture(const QPixmap& picture) {
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Grey of the same lightness, moved halfway to a light grey, and half as opaque.
            const int grey = (qGray(pixel) + 192) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel) / 2);
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace Pictures
