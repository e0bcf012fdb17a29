#pragma once

#include "joblist/JobListModel.h"
#include "joblist/TreeViewRecord.h"

#include <QList>
#include <QPixmap>
#include <QTreeView>
#include <QUrl>
#include <array>

class QMenu;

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

    // Whether the horizontal position lies in the click zone of the Status cell of the row, and
    // that cell shows a picture (OK or Error).
    bool InStatusClickZone(const QPoint& viewportPos) const;

    // The widest a stored column width may be to be taken.
    static constexpr int MaxColumnWidth = 4000;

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The Status cell under the position, when it shows a picture and the position is in its zone;
    // an invalid index otherwise.
    QModelIndex ClickZoneIndex(const QPoint& viewportPos) const;
    void UpdatePointer(const QPoint& viewportPos);
    void PaintEmptyArea();
    // The chooser's items in the columns' present order, and their checks.
    void FillColumnMenu();
    void UpdateColumnMenu();
    // Width of a column, also while it is hidden.
    int ColumnWidth(int column) const;

    TJobListModel& m_jobs;
    QString m_dropText;
    QString m_playHint;
    QString m_errorHint;
    QPixmap m_background;
    QMenu* m_columnMenu = nullptr;
    // The last width each column had while shown.
    std::array<int, JobColumnCount> m_widths{};
};
