#include "OptionsTreeView.h"

#include "OptionEditorDelegate.h"
#include "joblist/OptionTreeModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Share of the width the names column takes, in percent.
constexpr int NameColumnPercent = 45;

} // namespace

TOptionsTreeView::TOptionsTreeView(TOptionTreeModel& options, QWidget* parent)
    : QWidget(parent), m_options(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_band = new QLabel(this);
    QFont bold = m_band->font();
    bold.setBold(true);
    m_band->setFont(bold);
    m_band->setAutoFillBackground(true);
    QPalette bandPalette = m_band->palette();
    bandPalette.setColor(QPalette::Window, bandPalette.color(QPalette::Window).darker(112));
    m_band->setPalette(bandPalette);
    m_band->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(m_band);

    m_tree = new QTreeView(this);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setIndentation(0);
    m_tree->setUniformRowHeights(false);
    m_tree->setWordWrap(true);
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::EditKeyPressed);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_delegate = new TOptionEditorDelegate(*m_tree);
    m_tree->setItemDelegate(m_delegate);
    m_tree->setModel(&m_options);
    m_tree->header()->setStretchLastSection(true);
    m_tree->header()->setMinimumSectionSize(20);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_tree->viewport()->installEventFilter(this);
    layout->addWidget(m_tree, 1);
    setFocusProxy(m_tree);

    connect(&m_options, &QAbstractItemModel::modelReset, this, &TOptionsTreeView::ExpandAll);
    ExpandAll();
}

void TOptionsTreeView::SetBandCaption(const QString& caption) {
    m_band->setText(caption);
}

void TOptionsTreeView::ExpandAll() {
    for (int row = 0; row < m_options.rowCount(); ++row) {
        m_tree->setFirstColumnSpanned(row, {}, true);
    }
    m_tree->expandAll();
}

void TOptionsTreeView::FitColumns() {
    m_fitPending = false;
    // The names take a fixed share of the width and the values the rest; the texts wrap at the
    // new widths, so the rows' heights change.
    m_tree->setColumnWidth(0, m_tree->viewport()->width() * NameColumnPercent / 100);
    m_tree->doItemsLayout();
}

void TOptionsTreeView::CloseEditor() {
    m_delegate->CloseOpenEditor();
}

bool TOptionsTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree->viewport() && event->type() == QEvent::Resize) {
        // Laying the rows out may show or hide the scroll bar and so resize the viewport again:
        // the fit runs once after the resizes of one turn of the event loop.
        m_tree->setColumnWidth(0, m_tree->viewport()->width() * NameColumnPercent / 100);
        if (!m_fitPending) {
            m_fitPending = true;
            QMetaObject::invokeMethod(this, &TOptionsTreeView::FitColumns, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}
