/*
 * Turns the selection model's ranges into plain row numbers and sets or clears whole-row
 * selections; all state stays in the selection model passed in.
 */
#include "JobSelection.h"

#include <QAbstractItemModel>
#include <QSet>

QList<int> SelectedJobRows(const QItemSelectionModel& selection) {
    QList<int> rows;
    QSet<int> seen;
    for (const QItemSelectionRange& range : selection.selection()) {
        // Ranges under a parent number the rows of another level, so mixing them in would report
        // wrong jobs.
        if (range.parent().isValid()) {
            continue;
        }
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // Ranges can share a row: two separate cells of row 4 still give one entry.
            if (!seen.contains(row)) {
                seen.insert(row);
                rows.append(row);
            }
        }
    }
    return rows;
}

void SelectAllJobs(QItemSelectionModel& selection) {
    const QAbstractItemModel* model = selection.model();
    // On an empty model the last corner below would be row or column -1, which is no valid index.
    if (model == nullptr || model->rowCount() == 0 || model->columnCount() == 0) {
        return;
    }
    const QItemSelection all(model->index(0, 0),
                             model->index(model->rowCount() - 1, model->columnCount() - 1));
    selection.select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ClearJobSelection(QItemSelectionModel& selection) {
    selection.clearSelection();
}
