/*
 * Draws a status cell by hand over the style's item panel: first the text, shortened to the room
 * that is left, then the picture. Which states have a picture and where it sits is asked of
 * JobListRows, and the height hint takes its minimum from there too.
 */
#include "JobStatusDelegate.h"

#include "JobListRows.h"
#include "Pictures.h"
#include "joblist/JobListModel.h"

#include <QApplication>
#include <QPainter>

TJobStatusDelegate::TJobStatusDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Every state but Done gets the error picture, so HasPicture has to be asked first. The members
// are mutable because painting is const.
const QIcon& TJobStatusDelegate::Picture(TJobState status) const {
    if (status == TJobState::Done) {
        if (m_play.isNull()) {
            m_play = Pictures::PlayIcon();
        }
        return m_play;
    }
    if (m_error.isNull()) {
        m_error = Pictures::ErrorIcon();
    }
    return m_error;
}

void TJobStatusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    cell.text.clear();
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);

    const auto status = static_cast<TJobState>(index.data(TJobListModel::StatusRole).toInt());
    const bool picture = JobListRows::HasPicture(status);
    QRect textRect = option.rect.adjusted(JobListRows::TextIndent, 0, 0, 0);
    if (picture) {
        // The right edge of a QRect is inclusive: with the picture starting at 80, the text ends
        // at column 78 and column 79 stays free.
        textRect.setRight(JobListRows::PictureRect(option.rect).left() - 2);
    }
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) != 0 ? QPalette::Active : QPalette::Disabled;
    // The painter is shared with the cells drawn next, so pen and font are put back afterwards.
    painter->save();
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(cell.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      cell.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    if (picture) {
        Picture(status).paint(painter, JobListRows::PictureRect(option.rect));
    }
    painter->restore();
}

QSize TJobStatusDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), JobListRows::MinRowHeight));
    return size;
}
