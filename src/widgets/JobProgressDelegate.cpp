/*
 * Paints a progress cell in two layers, the style's item panel first and the bar over it, with
 * percentage, state and time left read from model roles rather than from the cell's text.
 */
#include "JobProgressDelegate.h"

#include "JobListRows.h"
#include "ProgressBarPainter.h"
#include "joblist/JobListModel.h"

#include <QApplication>
#include <QPainter>

void TJobProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);

    const int percent = index.data(TJobListModel::ProgressRole).toInt();
    // The panel is drawn by now, so a row without progress still shows its selection colour across
    // this cell.
    if (percent == TJobListModel::NoProgress) {
        return;
    }
    const auto status = static_cast<TJobState>(index.data(TJobListModel::StatusRole).toInt());
    const bool enabled = status != TJobState::Paused && status != TJobState::Failed;
    // One pixel stays free on each side: a cell of 100 by 20 gets a bar of 98 by 18.
    PaintProgressBar(*painter, option.rect.adjusted(1, 1, -1, -1), percent, enabled, widget,
                     index.data(TJobListModel::TimeLeftRole).toString());
}

QSize TJobProgressDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), JobListRows::MinRowHeight));
    return size;
}
