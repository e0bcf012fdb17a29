#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <vector>

class TVideoFormat;
class TVideoSettings;

// The formats shown in the output format list: every format of the catalogue that the user keeps
// shown, in catalogue order. The caption is the format's name, the decoration its 75 x 75 picture
// (a blank one for a format without a picture) and the tool tip the format's description, else
// "Brand Name" (TVideoFormat::BrandedName). The model points
// into the catalogue: load it again (or clear it) whenever formats are added or deleted.
class TFormatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int PictureSize = 75;

    enum Roles {
        // The TVideoFormat* of the row, as a pointer in a QVariant (qvariant_cast<TVideoFormat*>
        // is not used; read it through Format()).
        FormatRole = Qt::UserRole + 1,
    };

    explicit TFormatListModel(QObject* parent = nullptr);

    // Lists the shown formats of the catalogue (logs "LoadListViewItems()"). A format whose
    // picture cannot be drawn is left out. Null lists nothing.
    void Load(const TVideoSettings* settings);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The format of a row and its caption; null and empty outside the rows.
    TVideoFormat* Format(int row) const;
    QString Caption(int row) const;
    // The first row whose caption equals the text, ignoring case; -1 when none does.
    int FindCaption(const QString& caption) const;

private:
    struct TItem {
        TVideoFormat* Format = nullptr;
        QString Caption;
        QString ToolTip;
        QImage Picture;
    };
    std::vector<TItem> m_items;
};
