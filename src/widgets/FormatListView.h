#pragma once

#include <QListView>

class TFormatListModel;
class TFormatItemDelegate;

// The output format list: large pictures with their captions in one row that scrolls sideways,
// drawn by the window (frames and caption boxes in the palette's colours), with hot tracking and
// the format's "Brand Name" as tool tip. It only tells the window what the user did.
class TFormatListView : public QListView {
    Q_OBJECT
public:
    explicit TFormatListView(TFormatListModel& formats, QWidget* parent = nullptr);

    // Gives the list the focus, makes the row selected and current, and scrolls it to the middle
    // of the list. Nothing for a row outside the list.
    void ScrollFormatIntoView(int row);
    // The selected row, -1 when none.
    int SelectedRow() const;
    // The height that shows one row of items without a vertical scroll bar (with the horizontal
    // one).
    int FittedHeight() const;
    // Scrolls the list sideways so that the row stands in its middle, as far as the scroll bar
    // allows; nothing else changes. Nothing for a row outside the list.
    void CentreRow(int row);

signals:
    // A row became selected, by the user or by ScrollFormatIntoView.
    void FormatSelected(int row);
    // The format list menu is wanted at the global position.
    void MenuRequested(const QPoint& globalPos);

protected:
    // A resized list keeps its selected row in the middle while it is enabled.
    void resizeEvent(QResizeEvent* event) override;
    // The wheel scrolls the one row sideways.
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateItemSize();

    TFormatListModel& m_formats;
    TFormatItemDelegate* m_delegate;
};
