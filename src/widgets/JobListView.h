#pragma once

#include "joblist/TreeViewRecord.h"

#include <QList>
#include <QTreeView>
#include <QUrl>

class TJobListModel;

// The job list on screen: a tree view straight on the job list model, used as a flat list with
// whole-row multi-selection. Progress is drawn as a bar, the Status cell with its picture and
// click zone; an empty list shows the drop hint. The view holds no conversion logic: it tells the
// converter window what the user did.
class TJobListView : public QTreeView {
    Q_OBJECT
public:
    explicit TJobListView(TJobListModel& jobs, QWidget* parent = nullptr);

    // The selected jobs, each once, in the order in which they were selected; their rows.
    QList<TJobHandle> SelectedJobs() const;
    QList<int> SelectedRows() const;
    // The focused (current) job; 0 when there is none.
    TJobHandle FocusedJob() const;
    int FocusedRow() const; // -1 when none

    // The column layout (position, width, shown) from the settings, and back.
    void RestoreLayout();
    void StoreLayout() const;
    // The window from which columns are hidden, shown and moved.
    void ShowColumnChooser();
    // Texts of the view's own (the empty-list text); column captions come from the model.
    void ApplyTexts();

signals:
    // The selection or the focused row changed.
    void SelectionChanged();
    // The picture of an OK (play) or Error (show error) Status cell was clicked; the row is
    // focused by then.
    void PlayRequested(TJobHandle job);
    void ShowErrorRequested(TJobHandle job);
    // Files or folders were dropped on the list (file URLs as they came).
    void FilesDropped(const QList<QUrl>& urls);
    // The job list menu is wanted at the global position.
    void MenuRequested(const QPoint& globalPos);
};
