#pragma once

#include "joblist/JobState.h"

#include <QIcon>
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
    // Made at the first row that shows one, not with the window: an empty list needs neither.
    const QIcon& Picture(TJobState status) const;
    mutable QIcon m_play;
    mutable QIcon m_error;
};
