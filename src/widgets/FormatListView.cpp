/*
 * Shows the formats as one row of fixed-size items and turns selection changes and menu requests
 * into signals. The grid size comes from the delegate and the current font, and the wheel step and
 * fitted height are computed from that grid. Sideways movement goes through the horizontal scroll
 * bar, which limits each value to its own range.
 */
#include "widgets/FormatListView.h"

#include "FormatItemDelegate.h"
#include "joblist/FormatListModel.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

TFormatListView::TFormatListView(TFormatListModel& formats, QWidget* parent)
    : QListView(parent), m_formats(formats), m_delegate(new TFormatItemDelegate(this)) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionRectVisible(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setUniformItemSizes(true);
    setSpacing(0);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(TFormatItemDelegate::PictureSize, TFormatItemDelegate::PictureSize));
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setItemDelegate(m_delegate);
    setModel(&m_formats);
    UpdateItemSize();

    // Connected after setModel, which gives the view its selection model. Only newly selected rows
    // are reported, so clearing the selection emits nothing.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& /*deselected*/) {
                for (const QModelIndex& index : selected.indexes()) {
                    emit FormatSelected(index.row());
                }
            });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit MenuRequested(viewport()->mapToGlobal(pos)); });
}

void TFormatListView::ScrollFormatIntoView(int row) {
    const QModelIndex index = m_formats.index(row, 0);
    if (!index.isValid()) {
        return;
    }
    setFocus(Qt::OtherFocusReason);
    // This emits FormatSelected through the connection made in the constructor, unless the row was
    // selected already.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    viewport()->update();
    // scrollTo stops as soon as the item is visible; this moves it on to the middle.
    CentreRow(row);
}

void TFormatListView::CentreRow(int row) {
    const QModelIndex index = m_formats.index(row, 0);
    if (!index.isValid()) {
        return;
    }
    // The item's rectangle is in viewport coordinates: its centre in the whole row is that plus
    // the current offset.
    const QRect item = visualRect(index);
    QScrollBar* bar = horizontalScrollBar();
    // An item at 186 in the viewport, 93 wide, with the bar at 100 has its centre at 186 + 46 +
    // 100 = 332; a viewport 400 wide then scrolls to 132.
    const int centre = item.left() + item.width() / 2 + bar->value();
    bar->setValue(centre - viewport()->width() / 2);
}

int TFormatListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int TFormatListView::FittedHeight() const {
    // One row of items, the frame and the horizontal scroll bar; the bar is counted even when the
    // items fit sideways so that the height does not change with the number of items.
    const QMargins margins = viewportMargins();
    return gridSize().height() + 2 * spacing() + 2 * frameWidth() + margins.top() +
           margins.bottom() + horizontalScrollBar()->sizeHint().height();
}

void TFormatListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (isEnabled()) {
        // With nothing selected the row is -1, for which CentreRow does nothing.
        CentreRow(SelectedRow());
    }
}

void TFormatListView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (delta.x() == 0 && delta.y() != 0) {
        // Treat the vertical turn as a sideways one: one wheel step moves by one item.
        QScrollBar* bar = horizontalScrollBar();
        // A full step is 120, so with a grid 93 wide it moves 93 pixels and a partial turn of 40
        // moves 31. Multiplying before dividing keeps such partial turns from becoming zero.
        bar->setValue(bar->value() -
                      delta.y() * gridSize().width() / QWheelEvent::DefaultDeltasPerStep);
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void TFormatListView::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    // The caption's height is part of the item size, so the grid has to follow the font.
    if (event->type() == QEvent::FontChange) {
        UpdateItemSize();
    }
}

void TFormatListView::UpdateItemSize() {
    setGridSize(TFormatItemDelegate::ItemSize(fontMetrics()));
}
