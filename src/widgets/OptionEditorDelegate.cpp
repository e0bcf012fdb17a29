/*
 * Draws the option tree's cells with grid lines and edits the values in its second column through
 * a combo box, a check box or a line edit, chosen by the row's kind. A click reaches editorEvent,
 * which has the tree open an editor; createEditor remembers that editor and its index, and
 * destroyEditor forgets them. Combo box and check box commit as soon as the user changes them, and
 * setModelData writes to the model only what differs from it.
 */
#include "OptionEditorDelegate.h"
#include "ScrollingPopup.h"

#include "catalogue/CatalogueParams.h"
#include "joblist/OptionTreeModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTreeView>

namespace {

TParamType KindOf(const QModelIndex& index) {
    return static_cast<TParamType>(index.data(TOptionTreeModel::KindRole).toInt());
}

bool IsCategory(const QModelIndex& index) {
    return index.data(TOptionTreeModel::CategoryRole).toBool();
}

// False for an invalid index too, so callers need no check of their own before they ask for the
// kind.
bool IsOptionValue(const QModelIndex& index) {
    return index.isValid() && index.column() == 1 && !IsCategory(index);
}

// Space between a cell's edge and its text, as the style lays out item texts.
int TextMargin(const QWidget* widget) {
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

// The check box editor sits in a holder that pads it like the cell's own drawing.
QCheckBox* CheckBoxOf(QWidget* editor) {
    // Null for an editor without a check box inside, which lets the callers use it as the test for
    // the editor's type.
    return editor != nullptr ? editor->findChild<QCheckBox*>() : nullptr;
}

QColor GridColour(const QPalette& palette) {
    return palette.color(QPalette::Mid).lighter(125);
}

QColor CategoryColour(const QPalette& palette) {
    return palette.color(QPalette::Window).darker(104);
}

} // namespace

TOptionEditorDelegate::TOptionEditorDelegate(QTreeView& tree)
    : QStyledItemDelegate(&tree), m_tree(tree) {}

// Leaves the last pixel column and row to the grid lines: a cell of 100 by 20 gives 99 by 19.
// Painting and the editor's geometry both use it, so an open editor does not cover the lines.
QRect TOptionEditorDelegate::InnerRect(const QRect& cell) {
    return cell.adjusted(0, 0, -1, -1);
}

// The width the text may wrap at: a category is measured against the whole viewport, an option
// against its own column.
int TOptionEditorDelegate::TextWidth(const QModelIndex& index) const {
    if (IsCategory(index)) {
        return m_tree.viewport()->width();
    }
    return m_tree.columnWidth(index.column());
}

int TOptionEditorDelegate::MinimumRowHeight(const QStyleOptionViewItem& option) const {
    return option.fontMetrics.height() + 8;
}

void TOptionEditorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    // Without the focus state the style draws no focus frame around the current cell.
    cell.state &= ~QStyle::State_HasFocus;
    cell.rect = InnerRect(option.rect);
    QStyledItemDelegate::paint(painter, cell, index);

    painter->save();
    painter->setPen(GridColour(option.palette));
    const QRect& r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

// The base class calls this from both paint and sizeHint, so a category is measured in the same
// bold font it is drawn in. The metrics were taken from the plain font and have to be replaced
// along with it.
void TOptionEditorDelegate::initStyleOption(QStyleOptionViewItem* option,
                                            const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (IsCategory(index)) {
        option->font.setBold(true);
        option->fontMetrics = QFontMetrics(option->font);
        option->backgroundBrush = CategoryColour(option->palette);
    }
}

QSize TOptionEditorDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    // With a valid rectangle the style wraps the text at its width; the check box takes its
    // indicator's share.
    int width = TextWidth(index) - 1;
    // With a column of 150, an indicator of 16 and a margin of 3, the caption wraps at 149 - 22 =
    // 127 pixels.
    if (IsOptionValue(index) && KindOf(index) == TParamType::ptCheckbox) {
        const QStyle* style = m_tree.style();
        width -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &m_tree) +
                 2 * TextMargin(&m_tree);
    }
    // A very narrow column could bring the width to zero or below, and such a rectangle would not
    // be valid; one pixel is the least.
    cell.rect = QRect(0, 0, qMax(width, 1), 1);
    QSize size = QStyledItemDelegate::sizeHint(cell, index);
    // With a font 16 high the minimum is 24: a hint of 18 gives 23 and is raised to 24, a hint of
    // 34 for two lines gives 39.
    size.setHeight(qMax(size.height() + 5, MinimumRowHeight(cell)));
    return size;
}

QWidget* TOptionEditorDelegate::createEditor(QWidget* parent,
                                             const QStyleOptionViewItem& /*option*/,
                                             const QModelIndex& index) const {
    if (!IsOptionValue(index)) {
        return nullptr;
    }
    QWidget* editor = nullptr;
    // The signals are not const while createEditor is, and the connections below emit them from
    // this object.
    auto* self = const_cast<TOptionEditorDelegate*>(this);
    switch (KindOf(index)) {
    case TParamType::ptDropdown: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        UseScrollingPopup(*combo, DropDownRows);
        // The entries come from the row's option each time the editor is made.
        combo->addItems(index.data(TOptionTreeModel::ItemsRole).toStringList());
        // activated comes only from a choice by the user, also when the same entry is picked
        // again, so the list closes either way. The commit goes first because it reads the editor
        // that closeEditor gives up.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        });
        editor = combo;
        break;
    }
    case TParamType::ptCheckbox: {
        auto* holder = new QWidget(parent);
        holder->setAutoFillBackground(true);
        holder->setBackgroundRole(QPalette::Base);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(TextMargin(parent), 0, 0, 0);
        auto* box = new QCheckBox(holder);
        layout->addWidget(box, 1, Qt::AlignLeft | Qt::AlignVCenter);
        // The view gives the focus to the holder, the editor it knows; the proxy passes it on so
        // that the keyboard reaches the box.
        holder->setFocusProxy(box);
        // The holder is committed, not the box, since the view looks up the index by the widget
        // that createEditor returned.
        connect(box, &QCheckBox::toggled, self, [self, holder] { emit self->commitData(holder); });
        editor = holder;
        break;
    }
    case TParamType::ptEdit: {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        editor = line;
        break;
    }
    }
    m_editor = editor;
    m_editorIndex = index;
    return editor;
}

void TOptionEditorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index.data(TOptionTreeModel::ItemIndexRole).toInt());
    } else if (QCheckBox* box = CheckBoxOf(editor)) {
        // Loading the state must not count as a click: unblocked, setChecked would emit toggled
        // and start a commit.
        const QSignalBlocker block(box);
        box->setChecked(index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked);
        box->setText(index.data().toString());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data().toString());
    }
}

void TOptionEditorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int chosen = combo->currentIndex();
        // An index of -1 means that no entry is chosen and writes nothing; neither does picking
        // the entry the model already holds.
        if (chosen >= 0 && chosen != index.data(TOptionTreeModel::ItemIndexRole).toInt()) {
            model->setData(index, chosen, Qt::EditRole);
        }
    } else if (QCheckBox* box = CheckBoxOf(editor)) {
        const Qt::CheckState state = box->isChecked() ? Qt::Checked : Qt::Unchecked;
        if (state != index.data(Qt::CheckStateRole).value<Qt::CheckState>()) {
            model->setData(index, state, Qt::CheckStateRole);
        }
        // Read after the write, so the caption is the one the model gives for the new state.
        box->setText(index.data().toString());
    }
    // What is typed into the plain editor has no place among the option's items.
}

void TOptionEditorDelegate::updateEditorGeometry(QWidget* editor,
                                                 const QStyleOptionViewItem& option,
                                                 const QModelIndex& /*index*/) const {
    editor->setGeometry(InnerRect(option.rect));
}

void TOptionEditorDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // The view lets go of the editor now; it is deleted later.
    if (editor == m_editor) {
        // Cleared only for the remembered editor: when another one has been opened before the old
        // one goes, its entry has to survive.
        m_editor = nullptr;
        m_editorIndex = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool TOptionEditorDelegate::editorEvent(QEvent* event, QAbstractItemModel* /*model*/,
                                        const QStyleOptionViewItem& /*option*/,
                                        const QModelIndex& index) {
    if (!IsOptionValue(index)) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    if (type != QEvent::MouseButtonRelease) {
        // The press makes the cell current, which opens its editor; a check box changes only on
        // the release, so a double click does not toggle it twice.
        return type == QEvent::MouseButtonDblClick;
    }
    // One click on a value opens its editor, also when the cell was current already.
    if (m_editor == nullptr || m_editorIndex != index) {
        // createEditor runs inside this call and sets m_editor and m_editorIndex, which is why the
        // index is compared again below. If the tree opens no editor, they do not match and
        // nothing is toggled.
        m_tree.edit(index);
    }
    if (m_editorIndex == index) {
        // A click that lands on the check box toggles it at once.
        if (QCheckBox* box = CheckBoxOf(m_editor)) {
            // The click went to the viewport, not to the box, so its position is in viewport
            // coordinates and is mapped before the test. This way a single click both opens the
            // editor and changes the value.
            const QPoint at = box->mapFrom(m_tree.viewport(), mouse->position().toPoint());
            if (box->rect().contains(at)) {
                box->toggle();
            }
        }
    }
    return true;
}

void TOptionEditorDelegate::CloseOpenEditor() {
    // Nothing is committed here: text in a line edit is dropped, while combo box and check box
    // have committed their changes already. The view answers the signal by releasing the editor
    // through destroyEditor, which resets m_editor.
    if (m_editor != nullptr) {
        emit closeEditor(m_editor, QAbstractItemDelegate::NoHint);
    }
}
