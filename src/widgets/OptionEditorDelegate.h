#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QTreeView;

// Draws the options tree (category rows shaded and bold across both columns, grid lines, wrapped
// texts) and gives each option's value the editor of its kind: a drop-down list whose choice
// takes effect at once, a check box whose toggle takes effect at once, or a plain text editor.
class TOptionEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Rows at most this many entries tall in a drop-down editor's list.
    static constexpr int DropDownRows = 10;

    explicit TOptionEditorDelegate(QTreeView& tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The editor open now, or null.
    QWidget* OpenEditor() const { return m_editor; }
    // Closes the open editor without taking anything from it.
    void CloseOpenEditor();

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The cell's area inside its grid lines.
    static QRect InnerRect(const QRect& cell);
    // The width the texts of a cell wrap at.
    int TextWidth(const QModelIndex& index) const;
    int MinimumRowHeight(const QStyleOptionViewItem& option) const;

    QTreeView& m_tree;
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_editorIndex;
};
