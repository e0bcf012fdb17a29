#pragma once

#include "joblist/OptionValues.h"

#include <QAbstractItemModel>
#include <vector>

class TVideoProfile;
class TVideoSettings;
class TXMLLanguage;

// The advanced options tree of the profile on view: one top-level row per category that has
// options (catalogue order), under it one row per option of the profile (profile order). Column 0
// shows the names, column 1 the value in force. The values live in the catalogue's profile; the
// model changes them when an editor sets a value.
class TOptionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        // Option rows: the TParamType of the option as an int. Category rows: no value.
        KindRole = Qt::UserRole + 1,
        // Option rows: the DisplayName of every item of the option, in item order (QStringList).
        ItemsRole,
        // Option rows: the index of the item in force among the option's items, -1 when none.
        ItemIndexRole,
        // True for category rows.
        CategoryRole,
    };

    explicit TOptionTreeModel(QObject* parent = nullptr);

    // Builds the rows of the profile and shows the values in force (LoadConvOptionsValues).
    // A null profile gives an empty tree.
    void Load(const TVideoSettings& settings, TVideoProfile* profile);
    // Drops every row (and so every pointer into the catalogue).
    void Clear();
    // Puts every option of the profile on view back to its prescribed item; the caller loads the
    // tree again to show it.
    void ResetToDefault(const QString& formatName);

    // The option rows in tree order.
    const std::vector<TOptionRow>& Rows() const { return m_rows; }
    // The one-line summary of the shown values.
    QString Summary(const TXMLLanguage& language) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Column 1 of an option row: Qt::EditRole with an item index (drop-down) makes that item the
    // value; Qt::CheckStateRole (check box) makes the item named "yes" or "no" the value. Every
    // change emits ValuesChanged.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A value was changed through setData.
    void ValuesChanged();

private:
    struct TCategoryRow {
        QString Caption;
        std::vector<int> Options; // indexes into m_rows
    };
    // The position in m_rows of an option row's index; -1 for category rows and foreign indexes.
    int RowNumber(const QModelIndex& index) const;
    const TOptionRow* RowOf(const QModelIndex& index) const;
    TOptionRow* RowOf(const QModelIndex& index);

    std::vector<TCategoryRow> m_categories;
    std::vector<TOptionRow> m_rows;
};
