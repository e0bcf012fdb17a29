#pragma once

#include <QItemSelectionModel>
#include <QList>

// Whole-row selection of the job list, kept by the view's selection model.

// The selected rows, each once, in the order in which they were selected.
QList<int> SelectedJobRows(const QItemSelectionModel& selection);

// Selects every row (all columns), keeping the current row.
void SelectAllJobs(QItemSelectionModel& selection);

// Clears the selection, keeping the current row.
void ClearJobSelection(QItemSelectionModel& selection);
