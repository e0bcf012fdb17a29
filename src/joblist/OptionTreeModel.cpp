/*
 * Presents the options of one profile as a two-level tree for Qt views. Load takes flat rows from
 * BuildOptionRows and groups their positions under categories; an option's index then leads
 * through its internal id to the category and on to the flat row. Edits in setData write straight
 * into the profile's option and update the row's shown text, so the view and Summary agree. The
 * rows point into the settings and the profile, so Clear or a new Load has to come before either
 * is destroyed or its options move.
 */
#include "OptionTreeModel.h"

#include "catalogue/VideoSettings.h"

namespace {

// Category rows carry this internal id; option rows carry their category's row + 1.
constexpr quintptr kCategoryId = 0;

// The item of a check box option that stands for one of its two states, or null.
const TParamItem* CheckItem(const TParam& param, bool checked) {
    // The result may be null; data then falls back to the row's ShownValue.
    return param.FindItem(checked ? QStringLiteral("yes") : QStringLiteral("no"));
}

// Case is ignored, so an item named "Yes" counts too; an option without a value is unchecked.
bool IsChecked(const TParamWithValue& option) {
    return option.Value != nullptr &&
           option.Value->Name.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

// Compares pointers, not names, so Value has to point at one of the option's own items to be
// found.
int ItemIndex(const TParamWithValue& option) {
    for (int i = 0; i < option.Param->Count(); ++i) {
        if (option.Param->At(i) == option.Value) {
            return i;
        }
    }
    return -1;
}

} // namespace

TOptionTreeModel::TOptionTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TOptionTreeModel::Load(const TVideoSettings& settings, TVideoProfile* profile) {
    // The reset has to enclose the whole rebuild, because indexes handed out earlier refer to
    // positions that no longer hold.
    beginResetModel();
    m_categories.clear();
    m_rows.clear();
    if (profile != nullptr) {
        m_rows = BuildOptionRows(settings, *profile);
        // The rows come grouped by category in the catalogue's order, so a category row starts
        // wherever the category changes; categories without options get no row.
        const TCategory* current = nullptr;
        for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
            const TOptionRow& row = m_rows[static_cast<std::size_t>(i)];
            // Rows of categories A, A, B give A the positions 0 and 1 and B the position 2. The
            // empty test opens a category for the first row, so back() below has an element.
            if (m_categories.empty() || row.Category != current) {
                current = row.Category;
                m_categories.push_back({current->DisplayName, {}});
            }
            m_categories.back().Options.push_back(i);
        }
        // Has to follow BuildOptionRows, which fills in the default texts; options that have a
        // value now show that instead.
        LoadConvOptionsValues(m_rows);
    }
    endResetModel();
}

void TOptionTreeModel::Clear() {
    beginResetModel();
    m_categories.clear();
    m_rows.clear();
    endResetModel();
}

// Changes the values only: ShownValue stays as it was and no signal is emitted.
void TOptionTreeModel::ResetToDefault(const QString& formatName) {
    ResetToDefaultConvOptionsValues(m_rows, formatName);
}

QString TOptionTreeModel::Summary(const TXMLLanguage& language) const {
    return UpdateAdvancedSettingsText(m_rows, language);
}

QModelIndex TOptionTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= 2 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(m_categories.size()) ? createIndex(row, column, kCategoryId)
                                                           : QModelIndex();
    }
    // Children hang under column 0 of a category only; option rows are leaves.
    if (parent.internalId() != kCategoryId || parent.column() != 0) {
        return {};
    }
    const TCategoryRow& category = m_categories[static_cast<std::size_t>(parent.row())];
    if (row >= static_cast<int>(category.Options.size())) {
        return {};
    }
    // The third option of the first category gets row 2 and id 1; without the added one its id
    // would be 0 and mark it as a category.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex TOptionTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kCategoryId) {
        return {};
    }
    // Id 1 leads back to category row 0. The parent is given in column 0, the only column that
    // index and rowCount accept as a parent.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kCategoryId);
}

int TOptionTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(m_categories.size());
    }
    if (parent.internalId() != kCategoryId || parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(m_categories[static_cast<std::size_t>(parent.row())].Options.size());
}

int TOptionTreeModel::columnCount(const QModelIndex& /*parent*/) const {
    return 2;
}

int TOptionTreeModel::RowNumber(const QModelIndex& index) const {
    // The category test also protects the subtraction below, which would wrap around for id 0.
    if (!index.isValid() || index.model() != this || index.internalId() == kCategoryId) {
        return -1;
    }
    // An index's row counts within its category: if A holds positions 0 and 1 and B holds 2, then
    // id 2 with row 0 gives position 2.
    const TCategoryRow& category = m_categories[static_cast<std::size_t>(index.internalId() - 1)];
    return category.Options[static_cast<std::size_t>(index.row())];
}

const TOptionRow* TOptionTreeModel::RowOf(const QModelIndex& index) const {
    const int row = RowNumber(index);
    return row >= 0 ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

TOptionRow* TOptionTreeModel::RowOf(const QModelIndex& index) {
    const int row = RowNumber(index);
    return row >= 0 ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

QVariant TOptionTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const TOptionRow* row = RowOf(index);
    if (row == nullptr) {
        if (role == CategoryRole) {
            return true;
        }
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
            return m_categories[static_cast<std::size_t>(index.row())].Caption;
        }
        return {};
    }
    const TParamWithValue& option = *row->Option;
    const TParam& param = *option.Param;
    // These roles describe the option as a whole, so an index of either column gives the same
    // answer.
    switch (role) {
    case CategoryRole:
        return false;
    case KindRole:
        return static_cast<int>(param.ParamType);
    case ItemsRole: {
        QStringList items;
        for (const TParamItem& item : param) {
            items << item.DisplayName;
        }
        return items;
    }
    case ItemIndexRole:
        return ItemIndex(option);
    default:
        break;
    }
    if (index.column() == 0) {
        return role == Qt::DisplayRole || role == Qt::ToolTipRole ? QVariant(param.DisplayName)
                                                                  : QVariant();
    }
    const bool checkBox = param.ParamType == TParamType::ptCheckbox;
    if (role == Qt::CheckStateRole && checkBox) {
        return IsChecked(option) ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
        if (checkBox) {
            // Shows the text of the matching item, so a check box without a value reads like an
            // unchecked one.
            const TParamItem* item = CheckItem(param, IsChecked(option));
            if (item != nullptr) {
                return item->DisplayName;
            }
        }
        return row->ShownValue;
    }
    return {};
}

bool TOptionTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TOptionRow* row = RowOf(index);
    if (row == nullptr || index.column() != 1) {
        return false;
    }
    TParamWithValue& option = *row->Option;
    const TParamType kind = option.Param->ParamType;
    if (kind == TParamType::ptDropdown && role == Qt::EditRole) {
        bool ok = false;
        const int item = value.toInt(&ok);
        // Text that is no number, or a number for which At gives null, is refused and leaves the
        // option untouched.
        TParamItem* chosen = ok ? option.Param->At(item) : nullptr;
        if (chosen == nullptr) {
            return false;
        }
        option.Value = chosen;
        row->ShownValue = chosen->DisplayName;
    } else if (kind == TParamType::ptCheckbox && role == Qt::CheckStateRole) {
        const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
        option.SetValueByName(checked ? QStringLiteral("Yes") : QStringLiteral("No"));
        // Read back from Value after the lookup by name, so the shown text follows what the option
        // really holds.
        row->ShownValue = option.Value != nullptr ? option.Value->DisplayName : QString();
    } else {
        // Text typed for an edit-kind option has no place among the option's items.
        return false;
    }
    // Both signals come after Value and ShownValue are set, so a listener that calls Summary gets
    // the new text. They are also sent when the chosen item was already in force.
    emit dataChanged(index, index);
    emit ValuesChanged();
    return true;
}

Qt::ItemFlags TOptionTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const TOptionRow* row = RowOf(index);
    if (row == nullptr) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 1) {
        flags |= Qt::ItemIsEditable;
        if (row->Option->Param->ParamType == TParamType::ptCheckbox) {
            // Without this flag Qt's standard delegate ignores clicks on the check box.
            flags |= Qt::ItemIsUserCheckable;
        }
    }
    return flags;
}
