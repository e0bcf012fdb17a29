// The job list's row commands: moving, removing and clearing rows.
#include "JobListModel.h"

#include <algorithm>
#include <functional>

bool TJobListModel::CanMoveUp(int focusedRow) const {
    return focusedRow > 0 && focusedRow < Count();
}

bool TJobListModel::CanMoveDown(int focusedRow) const {
    return focusedRow >= 0 && focusedRow < Count() - 1;
}

// Both rows must exist and be neighbours, since the callers announce the swap to views as a move
// of one row by one place.
void TJobListModel::SwapRows(int row, int other) {
    std::swap(m_rows[static_cast<size_t>(row)], m_rows[static_cast<size_t>(other)]);
    // Each insert overwrites the handle's former row. A stale index needs no care here, as RowOf
    // rebuilds it before use.
    if (!m_indexStale) {
        m_rowOfHandle.insert(m_rows[static_cast<size_t>(row)].Handle, row);
        m_rowOfHandle.insert(m_rows[static_cast<size_t>(other)].Handle, other);
    }
}

int TJobListModel::MoveUp(int focusedRow) {
    if (!CanMoveUp(focusedRow)) {
        return -1;
    }
    beginMoveRows(QModelIndex(), focusedRow, focusedRow, QModelIndex(), focusedRow - 1);
    SwapRows(focusedRow, focusedRow - 1);
    endMoveRows();
    return focusedRow - 1;
}

int TJobListModel::MoveDown(int focusedRow) {
    if (!CanMoveDown(focusedRow)) {
        return -1;
    }
    // The row after the focused one goes in front of it.
    beginMoveRows(QModelIndex(), focusedRow + 1, focusedRow + 1, QModelIndex(), focusedRow);
    SwapRows(focusedRow, focusedRow + 1);
    endMoveRows();
    return focusedRow + 1;
}

bool TJobListModel::CanRemove(const QList<int>& selectedRows) const {
    return std::any_of(selectedRows.begin(), selectedRows.end(),
                       [this](int row) { return row >= 0 && row < Count() && !HasWorkerAt(row); });
}

int TJobListModel::RemoveSelected(const QList<int>& selectedRows, const TConfirm& confirm) {
    std::vector<int> rows;
    for (int row : selectedRows) {
        if (row >= 0 && row < Count()) {
            rows.push_back(row);
        }
    }
    // Sorting and dropping duplicates gives the strictly descending order DeleteRows needs: 2, 5,
    // 2 becomes 5, 2. A row named twice also counts once for the question below.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) {
        return 0;
    }
    // A missing confirm counts as No. Rows with a worker are still counted here, so one free and
    // one busy row do ask.
    if (rows.size() > 1 &&
        !(confirm && confirm(m_language.Text(QStringLiteral("cSRemoveConfirmation"))))) {
        return 0;
    }
    // Workers are looked up after the answer, so a job that got one while the question stood open
    // is kept.
    std::erase_if(rows, [this](int row) { return HasWorkerAt(row); });
    return DeleteRows(rows);
}

bool TJobListModel::CanClear() const {
    return Count() > 0 && !AnyWorkerRunning();
}

int TJobListModel::ClearAll(const TConfirm& confirm) {
    if (!CanClear() ||
        !(confirm && confirm(m_language.Text(QStringLiteral("cSClearConfirmation"))))) {
        return 0;
    }
    std::vector<int> rows;
    rows.reserve(m_rows.size());
    for (int row = Count() - 1; row >= 0; --row) {
        if (!HasWorkerAt(row)) {
            rows.push_back(row);
        }
    }
    return DeleteRows(rows);
}

// Rows must be valid and strictly descending, so that deleting a block leaves the numbers still to
// come correct. For 7, 6, 5, 2 it removes 5 to 7, then 2, and returns 4.
int TJobListModel::DeleteRows(const std::vector<int>& descendingRows) {
    size_t i = 0;
    while (i < descendingRows.size()) {
        const int last = descendingRows[i];
        int first = last;
        ++i;
        while (i < descendingRows.size() && descendingRows[i] == first - 1) {
            first = descendingRows[i];
            ++i;
        }
        beginRemoveRows(QModelIndex(), first, last);
        // Deleting a row frees its record.
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        // Set before endRemoveRows, whose listeners may already look up handles.
        m_indexStale = true;
        endRemoveRows();
    }
    return static_cast<int>(descendingRows.size());
}
