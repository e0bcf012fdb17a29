#pragma once

#include <QWidget>

class QLabel;
class QTreeView;
class TOptionEditorDelegate;
class TOptionTreeModel;

// The options tree shown in the drop-down of the advanced settings field: a band caption above a
// two-column tree (names, values) with category rows, grid lines, word wrap and no headers. The
// value column edits each option with the editor of its kind: a drop-down list, a check box, or a
// plain text editor.
class TOptionsTreeView : public QWidget {
    Q_OBJECT
public:
    explicit TOptionsTreeView(TOptionTreeModel& options, QWidget* parent = nullptr);

    void SetBandCaption(const QString& caption);
    // Expands every category; run after the model was loaded.
    void ExpandAll();
    // Ends any open editor (its value is kept when it was already taken).
    void CloseEditor();
    QTreeView& Tree() const { return *m_tree; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the names their share of the width and lays the rows out again at the new widths.
    void FitColumns();

    TOptionTreeModel& m_options;
    bool m_fitPending = false;
    TOptionEditorDelegate* m_delegate = nullptr;
    QLabel* m_band = nullptr;
    QTreeView* m_tree = nullptr;
};
