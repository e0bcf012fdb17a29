#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QStyledItemDelegate>

// Draws an item of the output format list: the 75 x 75 picture, a frame around it and the caption
// below. A selected or focused item has a thick frame and its caption in a box, both in the
// palette's highlight colour; other items a thin frame in the palette's mid colour, which turns to
// the highlight colour while the mouse is over the item. Captions too wide for the item are
// elided.
class TFormatItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int PictureSize = 75;
    // The picture stands this far below the top of the item.
    static constexpr int PictureTop = 2;
    // The frame reaches this far beyond the picture on the left, right and bottom.
    static constexpr int FrameMargin = 5;
    static constexpr int ThickFrame = 3;
    // The caption box is this much larger than the caption on every side.
    static constexpr int CaptionPadding = 2;
    // Free space on either side of the frame and below the caption box.
    static constexpr int Gap = 4;

    explicit TFormatItemDelegate(QObject* parent = nullptr);

    // The size of every item for a font: the frame, the caption box and the gaps.
    static QSize ItemSize(const QFontMetrics& metrics);

    // Parts of an item drawn in the rectangle of the item.
    static QRect PictureRect(const QRect& item);
    static QRect FrameRect(const QRect& item);
    static QRect LabelRect(const QRect& item, const QFontMetrics& metrics);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
