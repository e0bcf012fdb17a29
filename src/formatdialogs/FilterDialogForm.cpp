/*
 * Shows the catalogue's formats as a two-level tree and lets the user mark them with check boxes.
 * FillList() builds the tree from m_settings and stores in each format row a raw pointer to its
 * format; FormatRows() reads those pointers back and serves marking, configuring and accepting
 * alike. The check boxes hold the pending choice, and accept() alone copies them to the Selected
 * flags. Because the pointers are valid only while the formats they lead to exist, Configure()
 * drops them before the wizard runs and builds the tree again afterwards.
 */
#include "FilterDialogForm.h"

#include "catalogue/FormatCategory.h"
#include "catalogue/VideoSettings.h"
#include "support/Error.h"
#include "support/StringUtils.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The format a row stands for; category rows hold none.
constexpr int FormatRole = Qt::UserRole + 1;

// Texts sort ignoring letter case; texts that differ only in case keep a fixed order.
bool TextLess(const QString& a, const QString& b) {
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

// What tells one format from another in the catalogue, as the settings do.
QString FormatIdentity(const TVideoFormat& format) {
    // Lowering both parts makes the comparison ignore case: brand "Abc" and name "Tv" give
    // "abc\tv".
    return AsciiLower(format.Brand) + QLatin1Char('\\') + AsciiLower(format.Name);
}

// The format's picture fitted into a transparent square of a row's picture size; an empty
// square for a format without one, so the texts stay in line.
QIcon RowPicture(const QImage& picture, int side) {
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (!picture.isNull()) {
        // With a side of 24, a 48 x 36 picture becomes 24 x 18 here, and the drawing position
        // below is then (0, 3), which centres it in the square.
        const QSize size = picture.size().scaled(side, side, Qt::KeepAspectRatio);
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRect(QPoint((side - size.width()) / 2, (side - size.height()) / 2), size), picture);
    }
    return QIcon(QPixmap::fromImage(square));
}

// Null for a category row: it has no data under FormatRole, and an invalid QVariant yields a null
// pointer.
TVideoFormat* RowFormat(const QTreeWidgetItem* item) {
    return static_cast<TVideoFormat*>(item->data(0, FormatRole).value<void*>());
}

} // namespace

TFilterDialogForm::TFilterDialogForm(TVideoSettings& settings, TDialogs& dialogs,
                                     TConfigure configure, QWidget* parent)
    : TDialogForm(parent), m_settings(settings), m_dialogs(dialogs),
      m_configure(std::move(configure)) {
    setObjectName(QStringLiteral("TFilterDialogForm"));
    // A list that may be long: the window can be resized, from the least its contents need on.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setSizeGripEnabled(true);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeList"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setIconSize(QSize(PictureSide, PictureSide));
    ContentLayout()->addWidget(m_tree);

    m_configureButton = new QPushButton(this);
    m_configureButton->setObjectName(QStringLiteral("cbCustomFormats"));
    m_configureButton->setAutoDefault(false);
    // Taken before ApplyTexts() raises the minimum sizes, so a later change to shorter texts can
    // shrink the buttons again.
    m_buttonLeast = OkButton().minimumSize();
    m_configureButton->setEnabled(static_cast<bool>(m_configure));
    connect(m_configureButton, &QPushButton::clicked, this, &TFilterDialogForm::Configure);
    // Position 0 lies before the stretch the base class put into the row, so this button sits at
    // the left while OK and Cancel stay at the right.
    ButtonLayout()->insertWidget(0, m_configureButton);

    // The menu of the list.
    const auto addAction = [this](const char* name, auto handler) {
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        m_tree->addAction(action);
        return action;
    };
    const auto addSeparator = [this] {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        m_tree->addAction(separator);
    };
    // The order of these calls is the order of the menu, since the tree shows its own actions as
    // the context menu. The two arguments of Mark() are the state to set and whether only selected
    // rows take it.
    m_markSelected = addAction("miMarkselected", [this] { Mark(true, true); });
    m_unmarkSelected = addAction("miUnmarkselected", [this] { Mark(false, true); });
    addSeparator();
    m_selectAll = addAction("miSelectAll", [this] { m_tree->selectAll(); });
    m_deselectAll = addAction("miDeselectall", [this] { m_tree->clearSelection(); });
    addSeparator();
    m_markAll = addAction("miMarkall", [this] { Mark(true, false); });
    m_unmarkAll = addAction("miUnmarkall", [this] { Mark(false, false); });
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);

    // All controls and actions exist by now, which ApplyTexts() needs; the size comes last because
    // minimumSizeHint() depends on the texts.
    ApplyTexts();
    FillList();
    resize(QSize(ClientWidth, ClientHeight).expandedTo(minimumSizeHint()));
}

void TFilterDialogForm::ApplyTexts() {
    TDialogForm::ApplyTexts();
    setWindowTitle(LangText("cSFilterDialogCaption"));
    m_configureButton->setText(LangText("cSConfigure"));
    m_markSelected->setText(LangText("cSmiMarkselected"));
    m_unmarkSelected->setText(LangText("cSmiUnmarkselected"));
    m_selectAll->setText(LangText("cSpmSelAll"));
    m_deselectAll->setText(LangText("cSpmDeselAll"));
    m_markAll->setText(LangText("cSmiMarkall"));
    m_unmarkAll->setText(LangText("cSmiUnmarkall"));
    // However small the window is made, the buttons keep room for their texts.
    for (QPushButton* button : {&OkButton(), &CancelButton(), m_configureButton}) {
        button->setMinimumSize(m_buttonLeast.expandedTo(button->sizeHint()));
    }
}

void TFilterDialogForm::FillList() {
    m_tree->clear();

    struct TRow {
        QString text;
        TVideoFormat* format;
    };
    struct TGroup {
        QString caption;
        std::vector<TRow> rows;
    };
    std::vector<TGroup> groups;
    // One pass over the catalogue per category. A format whose CategoryIndex() lies outside this
    // range gets no row, so accept() leaves its Selected flag alone.
    for (int category = fcVideoAudio; category <= fcCustom; ++category) {
        TGroup group{FormatCategoryCaption(category), {}};
        for (TVideoFormat& format : m_settings.Formats) {
            if (format.CategoryIndex() == category) {
                // Formats without a brand would start with a blank.
                group.rows.push_back({format.GetDisplayName().trimmed(), &format});
            }
        }
        // A category without formats is left out.
        if (!group.rows.empty()) {
            std::stable_sort(group.rows.begin(), group.rows.end(),
                             [](const TRow& a, const TRow& b) { return TextLess(a.text, b.text); });
            groups.push_back(std::move(group));
        }
    }
    // Sorting by caption makes the order of the categories follow the current language, not the
    // category numbers.
    std::stable_sort(groups.begin(), groups.end(), [](const TGroup& a, const TGroup& b) {
        return TextLess(a.caption, b.caption);
    });

    QFont bold = m_tree->font();
    bold.setBold(true);
    for (const TGroup& group : groups) {
        auto* categoryItem = new QTreeWidgetItem(m_tree, {group.caption});
        categoryItem->setFont(0, bold);
        categoryItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        categoryItem->setFirstColumnSpanned(true);
        for (const TRow& row : group.rows) {
            auto* item = new QTreeWidgetItem(categoryItem, {row.text});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                           Qt::ItemNeverHasChildren);
            item->setCheckState(0, row.format->Selected ? Qt::Checked : Qt::Unchecked);
            item->setIcon(0, RowPicture(row.format->Picture.Image(), PictureSide));
            // The pointer is not owned and stays valid only as long as the catalogue neither
            // deletes nor moves the format.
            item->setData(0, FormatRole, QVariant::fromValue<void*>(row.format));
        }
        categoryItem->setExpanded(true);
    }
}

QList<QPair<QTreeWidgetItem*, TVideoFormat*>> TFilterDialogForm::FormatRows() const {
    QList<QPair<QTreeWidgetItem*, TVideoFormat*>> rows;
    for (int top = 0; top < m_tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* category = m_tree->topLevelItem(top);
        for (int child = 0; child < category->childCount(); ++child) {
            QTreeWidgetItem* item = category->child(child);
            // A row whose pointer was cleared by Configure() is passed over as well.
            if (TVideoFormat* format = RowFormat(item)) {
                rows.append({item, format});
            }
        }
    }
    return rows;
}

void TFilterDialogForm::Mark(bool checked, bool selectedOnly) {
    for (const auto& [item, format] : FormatRows()) {
        // Selection and check mark are independent: selecting rows only picks the targets, and the
        // marks are what accept() reads.
        if (!selectedOnly || item->isSelected()) {
            item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void TFilterDialogForm::Configure() {
    if (!m_configure) {
        return;
    }
    // The wizard may delete formats: remember the marks by what the formats are, not by the
    // objects, and read the catalogue afresh afterwards.
    QHash<QString, bool> marks;
    // If two formats share an identity, the later row's mark wins. Clearing the pointer in the
    // same pass makes FormatRows() empty until FillList() has run, so no row leads to a deleted
    // format meanwhile.
    for (const auto& [item, format] : FormatRows()) {
        marks.insert(FormatIdentity(*format), item->checkState(0) == Qt::Checked);
        item->setData(0, FormatRole, QVariant());
    }
    try {
        m_configure(this);
    } catch (const std::exception& error) {
        m_dialogs.Error(this, ExceptionMessage(error));
    }
    // Runs after an OK, a cancel or a reported error alike: the rows have lost their pointers in
    // each case.
    FillList();
    for (const auto& [item, format] : FormatRows()) {
        const auto mark = marks.constFind(FormatIdentity(*format));
        // A format the wizard added has no entry and keeps the check state FillList() took from
        // its Selected flag.
        if (mark != marks.constEnd()) {
            item->setCheckState(0, *mark ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void TFilterDialogForm::accept() {
    const QList<QPair<QTreeWidgetItem*, TVideoFormat*>> rows = FormatRows();
    const bool anyMarked = std::any_of(rows.begin(), rows.end(), [](const auto& row) {
        return row.first->checkState(0) == Qt::Checked;
    });
    // Returning without calling the base keeps the dialog open, and no flag has been written yet.
    if (!anyMarked) {
        m_dialogs.Warn(this, LangText("cSAtLeast1Format"));
        return;
    }
    for (const auto& [item, format] : rows) {
        format->Selected = item->checkState(0) == Qt::Checked;
    }
    TDialogForm::accept();
}
