/*
 * Offers the selected formats of a catalogue to Qt views as a flat, read-only list. Load copies
 * each format's name, tool tip and drawn picture into m_items, and data() answers from these
 * copies, so a renamed or deselected format shows its old state until the next Load. Only the
 * format pointer still leads into the catalogue.
 */
#include "joblist/FormatListModel.h"

#include "catalogue/VideoSettings.h"
#include "support/DebugLog.h"
#include "support/StringUtils.h"

#include <QPainter>

namespace {

// The picture of a list item: the format's picture at its own size in the top left corner of a
// transparent square (clipped when larger). A null image when the picture cannot be drawn.
QImage ListPicture(const QImage& picture) {
    const int size = TFormatListModel::PictureSize;
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return {};
    }
    // Filled before the test for a missing picture, so a format without one gets a blank square
    // and keeps its place in the list. A null image is kept for failures, which make Load skip the
    // format.
    result.fill(Qt::transparent);
    if (picture.isNull()) {
        return result;
    }
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull()) {
        return {};
    }
    QPainter painter;
    if (!painter.begin(&result)) {
        return {};
    }
    painter.drawImage(0, 0, source);
    // Painting must end before the image is returned, and ending can fail too, so it is checked
    // like the start.
    if (!painter.end()) {
        return {};
    }
    return result;
}

} // namespace

TFormatListModel::TFormatListModel(QObject* parent) : QAbstractListModel(parent) {}

void TFormatListModel::Load(const TVideoSettings* settings) {
    Log(QStringLiteral("LoadListViewItems()"));
    // The reset pair encloses every change to m_items, so views drop their indexes and never ask
    // for rows that are gone.
    beginResetModel();
    m_items.clear();
    if (settings != nullptr) {
        for (TVideoFormat& format : settings->Formats) {
            if (!format.Selected) {
                continue;
            }
            QImage picture = ListPicture(format.Picture.Image());
            // Formats are skipped here and above, so a row number is not an index into the
            // catalogue; use Format(row) to get from one to the other.
            if (picture.isNull()) {
                continue;
            }
            // A custom format's own description says more than its name.
            QString toolTip =
                format.Description.isEmpty() ? format.BrandedName() : format.Description;
            m_items.push_back({&format, format.Name, std::move(toolTip), std::move(picture)});
        }
    }
    endResetModel();
}

void TFormatListModel::Clear() {
    beginResetModel();
    m_items.clear();
    endResetModel();
}

int TFormatListModel::rowCount(const QModelIndex& parent) const {
    // In a flat list only the invalid root index has rows; a valid parent is an item and has no
    // children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant TFormatListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const TItem& item = m_items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.Caption;
    case Qt::DecorationRole:
        return item.Picture;
    case Qt::ToolTipRole:
        return item.ToolTip;
    case FormatRole:
        return QVariant::fromValue(static_cast<void*>(item.Format));
    default:
        return {};
    }
}

Qt::ItemFlags TFormatListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Accepts any number, so the -1 of FindCaption can be passed straight in and gives null.
TVideoFormat* TFormatListModel::Format(int row) const {
    return row >= 0 && row < rowCount() ? m_items[static_cast<std::size_t>(row)].Format : nullptr;
}

QString TFormatListModel::Caption(int row) const {
    return row >= 0 && row < rowCount() ? m_items[static_cast<std::size_t>(row)].Caption
                                        : QString();
}

int TFormatListModel::FindCaption(const QString& caption) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (SameTextAscii(m_items[i].Caption, caption)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
