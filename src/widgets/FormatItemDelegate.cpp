/*
 * Derives the parts of a list item from its rectangle and font, then paints picture, frame and
 * caption into them. The rectangles build on one another, the frame on the picture and the label
 * on the frame, so moving one moves what follows. ItemSize adds up the same constants on its own
 * and has to be kept in step with them.
 */
#include "FormatItemDelegate.h"

#include <QImage>
#include <QPainter>

TFormatItemDelegate::TFormatItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize TFormatItemDelegate::ItemSize(const QFontMetrics& metrics) {
    // The width comes to 4 + 5 + 75 + 5 + 4 = 93; with a font 16 pixels high the height is 2 + 75
    // + 5 + 16 + 4 + 4 = 106.
    const int width = Gap + FrameMargin + PictureSize + FrameMargin + Gap;
    const int height =
        PictureTop + PictureSize + FrameMargin + metrics.height() + 2 * CaptionPadding + Gap;
    return {width, height};
}

QRect TFormatItemDelegate::PictureRect(const QRect& item) {
    const int left = item.left() + (item.width() - PictureSize) / 2;
    return {left, item.top() + PictureTop, PictureSize, PictureSize};
}

QRect TFormatItemDelegate::FrameRect(const QRect& item) {
    const QRect picture = PictureRect(item);
    // The top is left alone, so the frame's upper edge runs over the picture's first rows; paint
    // therefore draws the frame after the picture.
    return picture.adjusted(-FrameMargin, 0, FrameMargin, FrameMargin);
}

QRect TFormatItemDelegate::LabelRect(const QRect& item, const QFontMetrics& metrics) {
    const QRect frame = FrameRect(item);
    return {item.left(), frame.bottom() + 1, item.width(), metrics.height() + 2 * CaptionPadding};
}

void TFormatItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QRect item = option.rect;
    const QFontMetrics& metrics = option.fontMetrics;
    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) != 0 ? QPalette::Active : QPalette::Disabled;
    // Focus alone is enough for the thick frame, and a marked item ignores the mouse.
    const bool marked = (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) != 0;
    const bool hot = (option.state & QStyle::State_MouseOver) != 0;

    painter->save();
    painter->setClipRect(item);
    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    // Without an image the picture's place stays empty, but frame and caption are still drawn.
    if (!picture.isNull()) {
        painter->drawImage(PictureRect(item).topLeft(), picture,
                           QRect(0, 0, PictureSize, PictureSize));
    }

    const QRect frame = FrameRect(item);
    const QRect label = LabelRect(item, metrics);
    const QString caption = metrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                               Qt::ElideRight, label.width() - 2 * CaptionPadding);
    painter->setFont(option.font);
    if (marked) {
        const QColor highlight = option.palette.color(group, QPalette::Highlight);
        const int inner = ThickFrame;
        // The four bars lie inside the frame rectangle; bottom() and right() name the last pixel
        // within it, hence the + 1.
        painter->fillRect(frame.left(), frame.top(), frame.width(), inner, highlight);
        painter->fillRect(frame.left(), frame.bottom() - inner + 1, frame.width(), inner,
                          highlight);
        painter->fillRect(frame.left(), frame.top(), inner, frame.height(), highlight);
        painter->fillRect(frame.right() - inner + 1, frame.top(), inner, frame.height(), highlight);
        const QSize text(metrics.horizontalAdvance(caption), metrics.height());
        QRect box(QPoint(0, 0), text + QSize(2 * CaptionPadding, 2 * CaptionPadding));
        box.moveCenter(label.center());
        painter->fillRect(box, highlight);
        painter->setPen(option.palette.color(group, QPalette::HighlightedText));
        painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, caption);
    } else {
        const QColor line = option.palette.color(group, hot ? QPalette::Highlight : QPalette::Mid);
        painter->setPen(line);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen covers a pixel more than the rectangle's width and height, so it is
        // shrunk by one to stay within the frame.
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        painter->setPen(option.palette.color(group, QPalette::Text));
        painter->drawText(label, Qt::AlignCenter | Qt::TextSingleLine, caption);
    }
    painter->restore();
}

QSize TFormatItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& /*index*/) const {
    return ItemSize(option.fontMetrics);
}
