/*
 * Turns a combo box into a multiple-choice list whose value is the check states in its item model,
 * not the current index. Clicks and Space are caught by eventFilter and go through Toggle and
 * SetChecked to the model, whose itemChanged signal leads to MarksChanged. That refreshes the
 * tooltip and the closed field and emits CheckedChanged. Bulk changes raise m_filling to hold this
 * back and then call MarksChanged once themselves.
 */
#include "CheckComboBox.h"
#include "ScrollingPopup.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

TCheckComboBox::TCheckComboBox(QWidget* parent) : QComboBox(parent) {
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    UseScrollingPopup(*this, ListRows);
    // The list's own clicks and keys choose an item and close it; here they turn marks over.
    view()->viewport()->installEventFilter(this);
    // Mouse events arrive at the viewport and keys at the view, hence two filters. Qt runs the
    // filter installed last first, so these act before those already present. A view set later
    // would need them installed again.
    view()->installEventFilter(this);
    connect(m_model, &QStandardItemModel::itemChanged, this, [this] {
        if (!m_filling) {
            MarksChanged();
        }
    });
}

// CheckedChanged is emitted once at the end, even when the new items and marks equal the old ones
// or the list is empty.
void TCheckComboBox::SetItems(const QStringList& items, bool checked) {
    m_filling = true;
    m_model->clear();
    for (const QString& text : items) {
        auto* item = new QStandardItem(text);
        // The items are not selectable; a check mark is their only state.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        m_model->appendRow(item);
    }
    m_filling = false;
    MarksChanged();
}

QList<bool> TCheckComboBox::Checked() const {
    QList<bool> flags;
    flags.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        flags.append(IsChecked(row));
    }
    return flags;
}

// The model gives null for a row outside the list, which counts as unmarked.
bool TCheckComboBox::IsChecked(int index) const {
    const QStandardItem* item = m_model->item(index);
    return item != nullptr && item->checkState() == Qt::Checked;
}

// Does not call MarksChanged itself: the model's itemChanged does, so setting a mark to the value
// it already has emits nothing.
void TCheckComboBox::SetChecked(int index, bool checked) {
    QStandardItem* item = m_model->item(index);
    if (item != nullptr && IsChecked(index) != checked) {
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TCheckComboBox::SetAllChecked(bool checked) {
    // Without the flag, a list of 12 items could emit CheckedChanged 12 times, with listeners
    // seeing half-changed marks.
    m_filling = true;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_model->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    MarksChanged();
}

QString TCheckComboBox::Text() const {
    QStringList marked;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (IsChecked(row)) {
            marked.append(m_model->item(row)->text());
        }
    }
    return marked.join(QStringLiteral(", "));
}

void TCheckComboBox::Toggle(int index) {
    SetChecked(index, !IsChecked(index));
}

void TCheckComboBox::MarksChanged() {
    const QString text = Text();
    // The tooltip carries the full text, which the closed field may have to shorten.
    setToolTip(text);
    update();
    emit CheckedChanged();
}

void TCheckComboBox::showPopup() {
    // Forgets any earlier press, so the release of the click that opened the list matches no row.
    m_pressedRow = -1;
    QComboBox::showPopup();
}

void TCheckComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Replaces the current item's text with the joined marks, cut with an ellipsis to the width
    // the style leaves for the edit field. The option must be initialised first, as the style
    // computes that width from it.
    option.currentText = fontMetrics().elidedText(
        Text(), Qt::ElideRight,
        style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
            .width());
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()->viewport()) {
        // Only a click made in the list turns a mark over: the release of the press that opened
        // the list, landing on an item, does not.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            m_pressedRow = view()->indexAt(mouse->position().toPoint()).row();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view()->indexAt(mouse->position().toPoint());
            // Press and release must hit the same row: pressing on row 3 and releasing on row 5
            // changes nothing.
            if (index.isValid() && index.row() == m_pressedRow) {
                Toggle(index.row());
            }
            m_pressedRow = -1;
            // Swallowed wherever it lands, since the list's normal handling would choose the item
            // and close.
            return true;
        }
        // The second press of a quick double click arrives as this event and leaves m_pressedRow
        // at -1, so the release after it toggles nothing. A double click therefore turns the mark
        // over once.
        if (event->type() == QEvent::MouseButtonDblClick) {
            return true;
        }
    } else if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            // With no current item the row is -1, which SetChecked ignores.
            Toggle(view()->currentIndex().row());
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Closes the list without choosing an item: the marks are the value.
            hidePopup();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
