/*
 * Presents the job model as a flat table and reports what the user does with it through signals,
 * leaving the jobs themselves to the receivers. The Status cell's picture acts as a button:
 * pointer shape, click and tool tip all ask ClickZoneIndex whether the mouse is on it. Column
 * widths are kept in m_widths beside the header, because a hidden column has no size there; layout
 * storage and the column menu rely on that copy. Painting adds grid lines to each row, then the
 * drop text and a corner picture where the rows leave room.
 */
#include "JobListView.h"

#include "JobListRows.h"
#include "JobProgressDelegate.h"
#include "JobStatusDelegate.h"
#include "Pictures.h"
#include "joblist/JobSelection.h"
#include "settings/Settings.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// Side of the picture in the corner of an empty list.
constexpr int BackgroundSide = 96;

// The names follow the column table, so an entry's index is the logical column number; StoreLayout
// and RestoreLayout both depend on this.
QStringList ColumnNames() {
    QStringList names;
    for (const TJobColumnInfo& column : kJobColumns) {
        names.append(QString::fromLatin1(column.CaptionKey));
    }
    return names;
}

} // namespace

TJobListView::TJobListView(TJobListModel& jobs, QWidget* parent)
    : QTreeView(parent), m_jobs(jobs),
      m_background(Pictures::ListBackgroundPicture(BackgroundSide)) {
    // The model comes first: it provides the header's sections and the selection model used
    // further down.
    setModel(&m_jobs);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegateForColumn(TreeListColProgress, new TJobProgressDelegate(this));
    setItemDelegateForColumn(TreeListColStatus, new TJobStatusDelegate(this));

    header()->setSectionsMovable(true);
    header()->setStretchLastSection(true);
    for (int column = 0; column < JobColumnCount; ++column) {
        const TJobColumnInfo& info = kJobColumns[static_cast<size_t>(column)];
        m_widths[static_cast<size_t>(column)] = info.InitialWidth;
        header()->resizeSection(column, info.InitialWidth);
        setColumnHidden(column, !info.ShownAtFirst);
    }
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Hiding a column reports a size of 0, which is skipped so that the width it had before is
        // remembered.
        if (column >= 0 && column < JobColumnCount && size > 0) {
            m_widths[static_cast<size_t>(column)] = size;
        }
    });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit MenuRequested(viewport()->mapToGlobal(pos)); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TJobListView::SelectionChanged);
    // The current row can move without the selection changing, and FocusedRow depends on it, so
    // both changes are announced alike.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TJobListView::SelectionChanged);
    // The empty-list text depends on how many rows there are.
    connect(&m_jobs, &QAbstractItemModel::rowsInserted, viewport(), qOverload<>(&QWidget::update));
    connect(&m_jobs, &QAbstractItemModel::rowsRemoved, viewport(), qOverload<>(&QWidget::update));
    ApplyTexts();
}

QList<int> TJobListView::SelectedRows() const {
    return SelectedJobRows(*selectionModel());
}

// Rows for which the model gives handle 0 are left out, so the result can be shorter than
// SelectedRows.
QList<TJobHandle> TJobListView::SelectedJobs() const {
    QList<TJobHandle> jobs;
    for (const int row : SelectedRows()) {
        if (const TJobHandle job = m_jobs.HandleAt(row); job != 0) {
            jobs.append(job);
        }
    }
    return jobs;
}

int TJobListView::FocusedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && current.row() < m_jobs.Count() ? current.row() : -1;
}

TJobHandle TJobListView::FocusedJob() const {
    return m_jobs.HandleAt(FocusedRow());
}

// The texts are copied into members, so this has to run again after the language changes. The
// column menu exists only once the chooser has been opened.
void TJobListView::ApplyTexts() {
    const TXMLLanguage& language = m_jobs.Language();
    m_dropText = language.Text(QStringLiteral("cSDragNDrop"));
    m_playHint = language.Text(QStringLiteral("cSConvertedSuccess"));
    m_errorHint = language.Text(QStringLiteral("cSClickOnError"));
    if (m_columnMenu != nullptr) {
        FillColumnMenu();
    }
    viewport()->update();
}

int TJobListView::ColumnWidth(int column) const {
    return isColumnHidden(column) ? m_widths[static_cast<size_t>(column)]
                                  : header()->sectionSize(column);
}

// Stores each column under its name with its visual place; a hidden column is stored with its
// remembered width, not 0.
void TJobListView::StoreLayout() const {
    QList<TColumnLayout> columns;
    const QStringList names = ColumnNames();
    for (int column = 0; column < JobColumnCount; ++column) {
        columns.append({names[column], header()->visualIndex(column), ColumnWidth(column),
                        !isColumnHidden(column)});
    }
    WriteJobColumnLayout(columns);
}

// Applies widths and visibility first, then settles the order in full before moving any section.
// For example, if of columns A, B, C the first asks for place 2 while B and C both ask for 0, B
// and C lose their claim and fill the free places in their present order, giving B, C, A.
void TJobListView::RestoreLayout() {
    const QStringList names = ColumnNames();
    const QList<TColumnLayout> stored = ReadJobColumnLayout(names);

    // Places asked for; a place outside the columns, or asked for by two columns, is dropped.
    std::array<int, JobColumnCount> placeOf{};
    placeOf.fill(-1);
    std::array<int, JobColumnCount> askedFor{};
    for (const TColumnLayout& entry : stored) {
        // An entry whose name matches no column gives -1 and is skipped.
        const auto column = static_cast<int>(names.indexOf(entry.Name));
        if (column < 0) {
            continue;
        }
        // A width outside the range leaves the column's present one in force. The copy in m_widths
        // is set here directly, since resizing a hidden column may not reach the sectionResized
        // handler.
        if (entry.Width > 0 && entry.Width <= MaxColumnWidth) {
            m_widths[static_cast<size_t>(column)] = entry.Width;
            header()->resizeSection(column, entry.Width);
        }
        setColumnHidden(column, !entry.Visible);
        if (entry.Position >= 0 && entry.Position < JobColumnCount) {
            placeOf[static_cast<size_t>(column)] = entry.Position;
            ++askedFor[static_cast<size_t>(entry.Position)];
        }
    }
    for (int& place : placeOf) {
        if (place >= 0 && askedFor[static_cast<size_t>(place)] > 1) {
            place = -1;
        }
    }
    // Columns with a place of their own take it; the others fill the free places in their
    // present order.
    std::array<int, JobColumnCount> order{};
    order.fill(-1);
    for (int column = 0; column < JobColumnCount; ++column) {
        if (const int place = placeOf[static_cast<size_t>(column)]; place >= 0) {
            order[static_cast<size_t>(place)] = column;
        }
    }
    std::vector<int> rest;
    for (int visual = 0; visual < JobColumnCount; ++visual) {
        const int column = header()->logicalIndex(visual);
        if (placeOf[static_cast<size_t>(column)] < 0) {
            rest.push_back(column);
        }
    }
    // Every place still claimed belongs to exactly one column, so there are as many columns in
    // rest as free places in order, and next cannot run past the end.
    auto next = rest.begin();
    for (int& column : order) {
        if (column < 0) {
            column = *next++;
        }
    }
    for (int visual = 0; visual < JobColumnCount; ++visual) {
        // Places are filled from the left, so each section comes from the right of those already
        // placed and leaves them alone. Its visual index is looked up each time because earlier
        // moves shift the remaining sections.
        header()->moveSection(header()->visualIndex(order[static_cast<size_t>(visual)]), visual);
    }
    // A list with every column hidden could not be brought back without the chooser.
    bool anyShown = false;
    for (int column = 0; column < JobColumnCount; ++column) {
        anyShown = anyShown || !isColumnHidden(column);
    }
    if (!anyShown) {
        setColumnHidden(TreeListColFilename, false);
    }
}

// Rebuilds the entries in the header's visual order. Each carries its logical column number, which
// stays valid when sections are moved.
void TJobListView::FillColumnMenu() {
    m_columnMenu->clear();
    for (int visual = 0; visual < JobColumnCount; ++visual) {
        const int column = header()->logicalIndex(visual);
        QAction* action =
            m_columnMenu->addAction(m_jobs.headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setData(column);
        connect(action, &QAction::toggled, this, [this, column](bool checked) {
            setColumnHidden(column, !checked);
            // A column that comes back without a size would be shown yet invisible, so it gets its
            // remembered width.
            if (checked && header()->sectionSize(column) <= 0) {
                header()->resizeSection(column, m_widths[static_cast<size_t>(column)]);
            }
            UpdateColumnMenu();
        });
    }
    UpdateColumnMenu();
}

void TJobListView::UpdateColumnMenu() {
    int shown = 0;
    for (int column = 0; column < JobColumnCount; ++column) {
        shown += isColumnHidden(column) ? 0 : 1;
    }
    for (QAction* action : m_columnMenu->actions()) {
        const int column = action->data().toInt();
        // Without the blocker setChecked would emit toggled, whose handler calls this method
        // again.
        const QSignalBlocker quiet(action);
        action->setChecked(!isColumnHidden(column));
        // The last shown column stays.
        action->setEnabled(isColumnHidden(column) || shown > 1);
    }
}

// The menu is made on first use and kept; it is refilled whenever it is about to show, so it picks
// up columns moved or hidden since. popup returns at once, and the choices arrive through the
// actions' handlers.
void TJobListView::ShowColumnChooser() {
    if (m_columnMenu == nullptr) {
        m_columnMenu = new QMenu(this);
        m_columnMenu->setObjectName(QStringLiteral("columnChooser"));
        connect(m_columnMenu, &QMenu::aboutToShow, this, &TJobListView::FillColumnMenu);
    }
    FillColumnMenu();
    m_columnMenu->popup(header()->mapToGlobal(QPoint(0, header()->height())));
}

// Returns the Status cell's index if the position is on its picture, otherwise an invalid index.
// indexAt has already settled the row, so only x is tested: a cell starting at 300 and 100 wide
// has its zone from 382 to 399.
QModelIndex TJobListView::ClickZoneIndex(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.column() != TreeListColStatus) {
        return {};
    }
    const auto status = static_cast<TJobState>(index.data(TJobListModel::StatusRole).toInt());
    if (!JobListRows::HasPicture(status) ||
        !JobListRows::InClickZone(visualRect(index), viewportPos.x())) {
        return {};
    }
    return index;
}

bool TJobListView::InStatusClickZone(const QPoint& viewportPos) const {
    return ClickZoneIndex(viewportPos).isValid();
}

void TJobListView::UpdatePointer(const QPoint& viewportPos) {
    if (InStatusClickZone(viewportPos)) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void TJobListView::mouseMoveEvent(QMouseEvent* event) {
    QTreeView::mouseMoveEvent(event);
    UpdatePointer(event->position().toPoint());
}

void TJobListView::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    QTreeView::leaveEvent(event);
}

// The base class finishes its selection handling first. Where the button is released decides, not
// where it was pressed.
void TJobListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = ClickZoneIndex(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    const auto status = static_cast<TJobState>(index.data(TJobListModel::StatusRole).toInt());
    // The handle is taken before setCurrentIndex emits its signals, so a receiver that alters the
    // rows cannot change which job is reported.
    const TJobHandle job = m_jobs.HandleAt(index.row());
    setCurrentIndex(index);
    // ClickZoneIndex lets through only Done and Failed, so the other branch means Failed.
    if (status == TJobState::Done) {
        emit PlayRequested(job);
    } else {
        emit ShowErrorRequested(job);
    }
}

bool TJobListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = ClickZoneIndex(help->pos());
        if (!index.isValid()) {
            // The cells' own tips (the Progress cell's time left and speed) from the model.
            return QTreeView::viewportEvent(event);
        }
        const auto status = static_cast<TJobState>(index.data(TJobListModel::StatusRole).toInt());
        // The cell's rectangle ties the tip to the cell: it goes away when the mouse leaves it.
        QToolTip::showText(help->globalPos(), status == TJobState::Done ? m_playHint : m_errorHint,
                           viewport(), visualRect(index));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void TJobListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// Qt asks again while the drag moves, so the same test is needed here as on entry. The base class
// is not called, which keeps the item view's own drop rules out of it.
void TJobListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TJobListView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The view inserts nothing itself; rows appear only when the model changes.
    emit FilesDropped(event->mimeData()->urls());
}

void TJobListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // The row is painted first, as its background would otherwise cover the grid lines.
    QTreeView::drawRow(painter, option, index);
    // Grid lines: under the row and at the right edge of each shown column.
    painter->save();
    painter->setPen(palette().color(QPalette::Midlight));
    const QRect row = option.rect;
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    const int offset = header()->offset();
    for (int visual = 0; visual < JobColumnCount; ++visual) {
        const int column = header()->logicalIndex(visual);
        if (isColumnHidden(column)) {
            continue;
        }
        // The last pixel within the section: one at 100 that is 80 wide gets its line at 179.
        const int x = header()->sectionViewportPosition(column) + header()->sectionSize(column) - 1;
        if (x + offset >= 0 && x <= row.right()) {
            painter->drawLine(x, row.top(), x, row.bottom());
        }
    }
    painter->restore();
}

void TJobListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    PaintEmptyArea();
}

// Runs after the base class has painted the rows and uses only the space below them. Text and
// picture are judged separately, so a short list can still show either.
void TJobListView::PaintEmptyArea() {
    const QRect area = viewport()->rect();
    int rowsEnd = 0;
    if (m_jobs.Count() > 0) {
        // bottom() is the last row's final pixel, so one more gives the first free line.
        rowsEnd = visualRect(m_jobs.index(m_jobs.Count() - 1, 0)).bottom() + 1;
        if (rowsEnd >= area.height() || rowsEnd <= 0) {
            // The rows fill the list (or it is scrolled past them).
            return;
        }
    }
    QPainter painter(viewport());
    // In the list's own terms: the header counts as one row, and the text's top lies half a row
    // below the middle of the whole list, less half the text's height.
    const int headerHeight = header()->isHidden() ? 0 : header()->height();
    const int listHeight = area.height() + headerHeight;
    // An empty list has no row to measure and sizeHintForRow gives -1, so the font's height plus 4
    // stands in.
    const int rowHeight =
        qMax(JobListRows::MinRowHeight,
             sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4);
    const QFontMetrics metrics = fontMetrics();
    // The header's height is taken off again because painting starts below it. With a viewport of
    // 400, a header of 24, rows of 18 and text 16 high, the top is 212 + 9 - 8 - 24 = 189.
    const int textTop = listHeight / 2 + rowHeight / 2 - metrics.height() / 2 - headerHeight;
    if (!m_dropText.isEmpty() && textTop > rowsEnd) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(QRect(0, textTop, area.width(), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_dropText);
    }
    // The size in logical pixels, so a picture made for a dense screen still sits 2 pixels from
    // the corner.
    const QSize picture = m_background.deviceIndependentSize().toSize();
    const QPoint corner(area.width() - picture.width() - 2, area.height() - picture.height() - 2);
    // The rows must end more than 4 pixels above the picture: in a viewport 400 high a picture of
    // 96 starts at 302 and is drawn while the rows end before 298.
    if (rowsEnd < corner.y() - 4) {
        painter.drawPixmap(corner, m_background);
    }
}
