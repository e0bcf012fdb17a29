#pragma once

#include <QStyledItemDelegate>

// Draws the Status cell of a job: its text on one line, and for OK and Error jobs the play or the
// error picture at the cell's right edge.
class TJobStatusDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TJobStatusDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QIcon m_play;
    QIcon m_error;
};
