#pragma once

#include <QStyledItemDelegate>

// Draws the Progress cell of a job as a bar (no value: an empty cell), with the time left after
// the percentage where it fits. Paused and failed jobs get the disabled colours.
class TJobProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
