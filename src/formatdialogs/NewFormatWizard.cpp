/*
 * Walks the user through creating or deleting a custom format or profile and applies the choice at
 * the end. SetAction() decides which pages take part, and OnPageShown() fills the pages that
 * depend on earlier answers each time they appear. The chosen container feeds the list of options,
 * the checked options become rows of values, and the checked values become the candidates for a
 * default. CanGoNext() and Next() guard the way forward. The catalogue is left alone until
 * DoFinish(), which turns the answers into a creation or a deletion through TCustomFormatsEditor.
 */
#include "formatdialogs/NewFormatWizard.h"

#include "catalogue/CustomFormatsEditor.h"
#include "catalogue/JpegImage.h"
#include "catalogue/VideoSettings.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"
#include "widgets/CheckComboBox.h"
#include "widgets/Dialogs.h"
#include "widgets/GradientPanel.h"
#include "widgets/PictureEditor.h"
#include "widgets/ScrollingPopup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

constexpr int PictureSide = 75;
// Rows a drop-down list shows before it scrolls.
constexpr int DropDownRows = 12;
const QColor TitleColour(255, 255, 225);

// What the option tables and the option list show for an option: its category's display name and
// its own, joined with " - ".
QString OptionText(const TParam& param) {
    // Without a category the text begins with the separator: a DisplayName of "Bitrate" then gives
    // " - Bitrate".
    const QString category = param.Category != nullptr ? param.Category->DisplayName : QString();
    return category + QStringLiteral(" - ") + param.DisplayName;
}

// Indexes 0..count-1 ordered by the texts, as a sorted list shows them: numbers first, by value,
// then the other texts without regard to case.
std::vector<int> SortedOrder(const QStringList& texts) {
    std::vector<int> order(static_cast<std::size_t>(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::optional<double>> numbers;
    for (const QString& text : texts) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        numbers.push_back(ok ? std::optional<double>(number) : std::nullopt);
    }
    // Example: {"25", "High", "5", "auto"} gives {2, 0, 3, 1}, that is 5, 25, auto, High. Being
    // stable, the sort leaves equal entries in their original order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& x = numbers[static_cast<std::size_t>(a)];
        const auto& y = numbers[static_cast<std::size_t>(b)];
        if (x && y) {
            return *x < *y;
        }
        if (x || y) {
            return x.has_value();
        }
        return texts[a].compare(texts[b], Qt::CaseInsensitive) < 0;
    });
    return order;
}

QWidget* MakePage(const char* name) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    return page;
}

template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QTreeWidget* MakeOptionTable(QWidget* parent, const char* name) {
    auto* table = Named(new QTreeWidget(parent), name);
    table->setColumnCount(2);
    table->setRootIsDecorated(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    // A stretching last section would override the fixed mode of column 1; with it off, the first
    // column takes the width the 190 pixels leave.
    table->header()->setStretchLastSection(false);
    table->header()->resizeSection(1, 190);
    return table;
}

QVBoxLayout* PageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    return layout;
}

} // namespace

TNewFormatWizard::TNewFormatWizard(TVideoSettings& settings, TDialogs& dialogs, int action,
                                   QWidget* parent)
    : TBaseWizard(dialogs, parent), m_settings(settings) {
    setObjectName(QStringLiteral("TNewFormatWizard"));
    // Comes first because the lines below need the controls that the page builders make, such as
    // the radio buttons and m_cbOutputFormat.
    CreateWizard();
    m_pnlTop->SetColors(TitleColour, TitleColour);
    // BuildActionPage() checks this action's button before connecting the signal, so the page
    // states for the initial action have to be set here.
    SetAction(CreateFormat);

    // Every output container of the catalogue, in its order; the first is chosen.
    for (int i = 0; i < m_settings.OutputFormats.Count(); ++i) {
        // The item data is the container's index in the catalogue, which ChosenContainer() reads
        // back.
        m_cbOutputFormat->addItem(m_settings.OutputFormats[i].DisplayName, i);
    }
    m_cbOutputFormat->setCurrentIndex(m_cbOutputFormat->count() > 0 ? 0 : -1);
    // Fills the option list whether or not the lines above changed the current index and sent its
    // signal. Without containers the index is -1 and the list stays empty.
    OutputFormatChosen();

    if (action >= CreateFormat && action <= DeleteProfile) {
        PresetAction(action);
    }
    // Connected after the set-up, so that OnPageShown() does not run while the constructor is
    // still preparing the choices.
    connect(this, &TBaseWizard::PageShown, this, &TNewFormatWizard::OnPageShown);
    UpdateActions();
}

TNewFormatWizard::~TNewFormatWizard() = default;

void TNewFormatWizard::InitWizard() {
    // Handlers connected in one builder use controls of later ones, for example m_edtProfileName,
    // so no builder may trigger them before all have run.
    BuildActionPage();
    BuildSelectFormatPage();
    BuildGeneralPage();
    BuildProfilePage();
    BuildOptionPages();
}

void TNewFormatWizard::BuildActionPage() {
    m_tsSelectAction = MakePage("tsSelectAction");
    auto* layout = PageLayout(m_tsSelectAction);
    m_rgAction = Named(new QGroupBox(m_tsSelectAction), "rgAction");
    auto* buttons = new QVBoxLayout(m_rgAction);
    buttons->setSpacing(10);
    m_actions = new QButtonGroup(this);
    for (int action = CreateFormat; action <= DeleteProfile; ++action) {
        auto* button = new QRadioButton(m_rgAction);
        button->setObjectName(QStringLiteral("rbAction%1").arg(action));
        m_actions->addButton(button, action);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    // Done before the connection below: SetAction() touches pages that are not built yet.
    m_actions->button(CreateFormat)->setChecked(true);
    connect(m_actions, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Changing the choice toggles two buttons, the old one off and the new one on; only the
        // latter names the action.
        if (checked) {
            SetAction(id);
        }
    });
    layout->addWidget(m_rgAction, 1);
    AddPage(m_tsSelectAction);
}

void TNewFormatWizard::BuildSelectFormatPage() {
    m_tsSelectFormat = MakePage("tsSelectFormat");
    auto* layout = PageLayout(m_tsSelectFormat);
    m_lSelectFormat = Named(new QLabel(m_tsSelectFormat), "lSelectFormat");
    m_cbFormatName = Named(new QComboBox(m_tsSelectFormat), "cbFormatName");
    m_lSelectProfile = Named(new QLabel(m_tsSelectFormat), "lSelectProfile");
    m_cbProfileName = Named(new QComboBox(m_tsSelectFormat), "cbProfileName");
    UseScrollingPopup(*m_cbFormatName, DropDownRows);
    UseScrollingPopup(*m_cbProfileName, DropDownRows);
    m_lSelectFormat->setBuddy(m_cbFormatName);
    m_lSelectProfile->setBuddy(m_cbProfileName);
    layout->addWidget(m_lSelectFormat);
    layout->addWidget(m_cbFormatName);
    layout->addSpacing(8);
    layout->addWidget(m_lSelectProfile);
    layout->addWidget(m_cbProfileName);
    layout->addStretch(1);
    connect(m_cbFormatName, &QComboBox::currentIndexChanged, this, [this] { FormatChosen(); });
    connect(m_cbProfileName, &QComboBox::currentIndexChanged, this, [this] {
        // Copies the profile's name to the field of the profile page, from which FillSummary()
        // reads it even when that page is not part of the chosen action. An index of -1, as after
        // clear(), leaves the field as it is.
        if (m_cbProfileName->currentIndex() >= 0) {
            m_edtProfileName->setText(m_cbProfileName->currentText());
        }
        ScheduleUpdateActions();
    });
    AddPage(m_tsSelectFormat);
}

void TNewFormatWizard::BuildGeneralPage() {
    m_tsGeneralData = MakePage("tsGeneralData");
    auto* layout = PageLayout(m_tsGeneralData);
    m_lFormatName = Named(new QLabel(m_tsGeneralData), "lFormatName");
    m_edFormatName = Named(new QLineEdit(m_tsGeneralData), "edFormatName");
    m_lFormatDesc = Named(new QLabel(m_tsGeneralData), "lFormatDesc");
    m_memDesc = Named(new QPlainTextEdit(m_tsGeneralData), "memDesc");
    m_lImage = Named(new QLabel(m_tsGeneralData), "lImage");
    m_imgFormat = Named(new TPictureEditor(Dialogs(), m_tsGeneralData), "imgFormat");
    m_lFormatName->setBuddy(m_edFormatName);
    m_lFormatDesc->setBuddy(m_memDesc);
    layout->addWidget(m_lFormatName);
    layout->addWidget(m_edFormatName);
    layout->addWidget(m_lFormatDesc);
    layout->addWidget(m_memDesc, 1);
    layout->addWidget(m_lImage);
    layout->addWidget(m_imgFormat, 0, Qt::AlignLeft);
    connect(m_edFormatName, &QLineEdit::textChanged, this, [this] { ScheduleUpdateActions(); });
    AddPage(m_tsGeneralData);
}

void TNewFormatWizard::BuildProfilePage() {
    m_tsProfile = MakePage("tsProfile");
    auto* layout = PageLayout(m_tsProfile);
    m_lProfileName = Named(new QLabel(m_tsProfile), "lProfileName");
    m_edtProfileName = Named(new QLineEdit(m_tsProfile), "edtProfileName");
    m_lOutputFormat = Named(new QLabel(m_tsProfile), "lOutputFormat");
    m_cbOutputFormat = Named(new QComboBox(m_tsProfile), "cbOutputFormat");
    UseScrollingPopup(*m_cbOutputFormat, DropDownRows);
    m_lAvailOptions = Named(new QLabel(m_tsProfile), "lAvailOptions");
    m_clbAvailOptions = Named(new QListWidget(m_tsProfile), "clbAvailOptions");
    m_clbAvailOptions->setSortingEnabled(true);
    m_lProfileName->setBuddy(m_edtProfileName);
    m_lOutputFormat->setBuddy(m_cbOutputFormat);
    m_lAvailOptions->setBuddy(m_clbAvailOptions);
    auto* fields = new QFormLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addRow(m_lProfileName, m_edtProfileName);
    fields->addRow(m_lOutputFormat, m_cbOutputFormat);
    layout->addLayout(fields);
    layout->addWidget(m_lAvailOptions);
    layout->addWidget(m_clbAvailOptions, 1);
    connect(m_edtProfileName, &QLineEdit::textChanged, this, [this] { ScheduleUpdateActions(); });
    connect(m_cbOutputFormat, &QComboBox::currentIndexChanged, this,
            [this] { OutputFormatChosen(); });
    AddPage(m_tsProfile);
}

void TNewFormatWizard::BuildOptionPages() {
    m_tsAvailableOptions = MakePage("tsAvailableOptions");
    PageLayout(m_tsAvailableOptions)
        ->addWidget(m_TLAvailOptions = MakeOptionTable(m_tsAvailableOptions, "TLAvailOptions"));
    AddPage(m_tsAvailableOptions);
    m_tsDefaultOptions = MakePage("tsDefaultOptions");
    PageLayout(m_tsDefaultOptions)
        ->addWidget(m_TLDefaultOptions = MakeOptionTable(m_tsDefaultOptions, "TLDefaultOptions"));
    AddPage(m_tsDefaultOptions);
}

void TNewFormatWizard::ApplyTexts() {
    TBaseWizard::ApplyTexts();
    setWindowTitle(LangText("cSAddFormatFormCaption"));
    m_lbWizardName->setText(LangText("cSAddFormatlbWizardName"));
    m_lWizardDescText->setText(LangText("cSAddFormatlWizardDescText"));
    m_lWelcomeTitle->setText(LangText("cSWelcomeToAddFormatDialog"));
    m_lWelcome->setText(LangText("cSAddFormatlWelcome"));
    m_rgAction->setTitle(LangText("cSAddFormatrgAction"));
    m_actions->button(CreateFormat)->setText(LangText("cSAddFormatCreateCustomFormat"));
    m_actions->button(CreateProfile)->setText(LangText("cSAddFormatCreateCustomProfile"));
    m_actions->button(DeleteFormat)->setText(LangText("cSAddFormatDeleteCustomFormat"));
    m_actions->button(DeleteProfile)->setText(LangText("cSAddFormatDeleteCustomProfile"));
    m_lSelectFormat->setText(LangText("cSlSelectFormat"));
    m_lSelectProfile->setText(LangText("cSlSelectProfile"));
    m_lFormatName->setText(LangText("cSlFormatName"));
    m_lFormatDesc->setText(LangText("cSlFormatDesc"));
    m_lImage->setText(LangText("cSlImage"));
    m_imgFormat->ApplyTexts();
    m_imgFormat->SetEmptyText(LangText("cSimgFormat"));
    m_lProfileName->setText(LangText("cSlProfileName"));
    m_lOutputFormat->setText(LangText("cSlOutputFormat"));
    m_lAvailOptions->setText(LangText("cSlAvailOptions"));
    m_TLAvailOptions->setHeaderLabels(
        {LangText("cSTLAvailOptionsColName"), LangText("cSTLAvailOptionsColValues")});
    m_TLDefaultOptions->setHeaderLabels(
        {LangText("cSTLDefaultOptionsColName"), LangText("cSTLDefaultOptionsColDefault")});
    m_tlOptions->setHeaderLabels({LangText("cStlOptionsOption"), QString()});
    m_lFinishText->setText(LangText("cSAddFormatlFinishText"));
}

void TNewFormatWizard::PresetAction(int action) {
    // If the button was checked already, no signal comes, so SetAction() is called here in any
    // case. When the signal does come, it merely runs twice with the same action.
    m_actions->button(action)->setChecked(true);
    SetAction(action);
    SetPageEnabled(m_tsSelectAction, false);
}

// The pages per action: CreateFormat takes the general, profile and option pages; CreateProfile
// the format choice, profile and option pages; the two deletions just the format choice.
void TNewFormatWizard::SetAction(int action) {
    m_action = action;
    const bool create = action == CreateFormat || action == CreateProfile;
    SetPageEnabled(m_tsSelectFormat, action != CreateFormat);
    SetPageEnabled(m_tsGeneralData, action == CreateFormat);
    SetPageEnabled(m_tsProfile, create);
    SetPageEnabled(m_tsAvailableOptions, create);
    SetPageEnabled(m_tsDefaultOptions, create);
    if (action != CreateFormat) {
        m_lSelectProfile->setVisible(action == DeleteProfile);
        m_cbProfileName->setVisible(action == DeleteProfile);
    }
}

// Since these pages are filled anew each time they are shown, going back and forward again
// rebuilds them from the current earlier answers and drops what was picked on them before. The
// action, general and profile pages are not refilled here and keep their entries.
void TNewFormatWizard::OnPageShown(int index) {
    const QWidget* page = Page(index);
    if (page == m_tsSelectFormat) {
        FillSelectFormat();
    } else if (page == m_tsAvailableOptions) {
        FillAvailableOptions();
    } else if (page == m_tsDefaultOptions) {
        FillDefaultOptions();
    } else if (page == m_tsFinish) {
        FillSummary();
    }
}

void TNewFormatWizard::FillSelectFormat() {
    m_cbFormatName->clear();
    m_cbProfileName->clear();
    m_formatChoices.clear();
    QStringList texts;
    for (TVideoFormat& format : m_settings.Formats) {
        bool listed = m_action == CreateProfile;
        if (m_action == DeleteFormat) {
            // Only formats made of custom profiles alone can go: shipped profiles stay.
            listed = format.CategoryIndex() == 6 &&
                     std::all_of(format.begin(), format.end(),
                                 [](const TVideoProfile& profile) { return profile.IsCustom; });
        } else if (m_action == DeleteProfile) {
            listed = std::any_of(format.begin(), format.end(),
                                 [](const TVideoProfile& profile) { return profile.IsCustom; });
        }
        if (listed) {
            m_formatChoices.push_back(&format);
            // A format without a brand shows its name alone, without a leading blank.
            texts.append(format.GetDisplayName().trimmed());
        }
    }
    // Adding the first item makes it current. Unblocked, that would run FormatChosen() and
    // overwrite the name and container fields though the user chose nothing.
    const QSignalBlocker blocker(m_cbFormatName);
    for (const int i : SortedOrder(texts)) {
        // The data is the position in m_formatChoices, not the row: for the texts {"b", "a"} the
        // list shows a with 1 and b with 0.
        m_cbFormatName->addItem(texts[i], i);
    }
    // Starting without a choice makes the user pick one, since CanGoNext() holds this page until
    // ChosenFormat() returns a format.
    m_cbFormatName->setCurrentIndex(-1);
    ScheduleUpdateActions();
}

TVideoFormat* TNewFormatWizard::ChosenFormat() const {
    const int index =
        m_cbFormatName->currentData().isValid() ? m_cbFormatName->currentData().toInt() : -1;
    if (index < 0 || index >= static_cast<int>(m_formatChoices.size())) {
        return nullptr;
    }
    TVideoFormat* format = m_formatChoices[static_cast<std::size_t>(index)];
    // The list was made from the catalogue as it is; make sure it still holds the format.
    return m_settings.Formats.IndexOf(format) >= 0 ? format : nullptr;
}

const TOutputFormat* TNewFormatWizard::ChosenContainer() const {
    const QVariant data = m_cbOutputFormat->currentData();
    return data.isValid() ? m_settings.OutputFormats.At(data.toInt()) : nullptr;
}

// Carries the chosen format over to the later steps: its custom profiles fill the second list, its
// default profile's container is preselected, and its name goes into m_edFormatName, where
// FillSummary() and Request() read it even though the general page is disabled.
void TNewFormatWizard::FormatChosen() {
    TVideoFormat* format = ChosenFormat();
    m_cbProfileName->clear();
    if (format != nullptr) {
        QStringList names;
        for (const TVideoProfile& profile : *format) {
            // Only custom profiles are offered, because SetAction() shows this list for
            // DeleteProfile alone.
            if (profile.IsCustom) {
                names.append(profile.Name);
            }
        }
        const QSignalBlocker blocker(m_cbProfileName);
        for (const int i : SortedOrder(names)) {
            m_cbProfileName->addItem(names[i]);
        }
        m_cbProfileName->setCurrentIndex(-1);
        if (const TVideoProfile* profile = format->DefaultProfile) {
            const int container = m_settings.OutputFormats.IndexOf(profile->BaseFormat);
            // findData() gives -1 if no entry carries that index. The combo box is then unset, and
            // CanGoNext() holds the profile page until the user picks a container. A real change
            // runs OutputFormatChosen(), which replaces the option list.
            m_cbOutputFormat->setCurrentIndex(m_cbOutputFormat->findData(container));
        }
        m_edFormatName->setText(format->Name);
    }
    ScheduleUpdateActions();
}

// Any change of container starts again with every option checked; earlier ticks are lost.
void TNewFormatWizard::OutputFormatChosen() {
    m_clbAvailOptions->clear();
    if (const TOutputFormat* container = ChosenContainer()) {
        for (int i = 0; i < container->Count(); ++i) {
            auto* item = new QListWidgetItem(OptionText((*container)[i]));
            // The option's index in the container, since the sorted list may put the item in any
            // row.
            item->setData(Qt::UserRole, i);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            m_clbAvailOptions->addItem(item);
        }
    }
    ScheduleUpdateActions();
}

// The options come in the order of the sorted list, and the rows of both option tables keep that
// order. The pointers lead to the container's options and are not owned.
std::vector<const TParam*> TNewFormatWizard::CheckedOptions() const {
    std::vector<const TParam*> options;
    const TOutputFormat* container = ChosenContainer();
    if (container == nullptr) {
        return options;
    }
    for (int row = 0; row < m_clbAvailOptions->count(); ++row) {
        const QListWidgetItem* item = m_clbAvailOptions->item(row);
        if (item->checkState() == Qt::Checked) {
            options.push_back(container->At(item->data(Qt::UserRole).toInt()));
        }
    }
    return options;
}

void TNewFormatWizard::FillAvailableOptions() {
    m_TLAvailOptions->clear();
    // Emptied together with the tree, because the rows point to the combo boxes the tree owned.
    m_valuesRows.clear();
    for (const TParam* param : CheckedOptions()) {
        TValuesRow row;
        row.Param = param;
        QStringList names;
        for (const TParamItem& item : *param) {
            names.append(item.Name);
        }
        // Order[k] is the parameter's index of the value shown at place k: the names {"25", "5"}
        // give Order {1, 0} and are shown as 5, 25.
        row.Order = SortedOrder(names);
        QStringList shown;
        for (const int i : row.Order) {
            shown.append(names[i]);
        }
        auto* item = new QTreeWidgetItem(m_TLAvailOptions, {OptionText(*param)});
        item->setToolTip(0, item->text(0));
        row.Values = new TCheckComboBox;
        row.Values->SetItems(shown, true);
        m_TLAvailOptions->setItemWidget(item, 1, row.Values);
        m_valuesRows.push_back(row);
    }
}

void TNewFormatWizard::FillDefaultOptions() {
    m_TLDefaultOptions->clear();
    m_defaultRows.clear();
    for (const TValuesRow& values : m_valuesRows) {
        TDefaultRow row;
        row.Param = values.Param;
        // Turns the ticks from display order back into the parameter's own order. With Order {1,
        // 0} and ticks {true, false}, kept becomes {false, true}: the value shown first is the
        // parameter's second.
        std::vector<bool> kept(static_cast<std::size_t>(values.Param->Count()), false);
        const auto checked = values.Values->Checked();
        for (std::size_t i = 0; i < values.Order.size() && i < std::size_t(checked.size()); ++i) {
            kept[static_cast<std::size_t>(values.Order[i])] = checked[static_cast<qsizetype>(i)];
        }
        auto* item = new QTreeWidgetItem(m_TLDefaultOptions, {OptionText(*values.Param)});
        item->setToolTip(0, item->text(0));
        row.Default = new QComboBox;
        for (int i = 0; i < values.Param->Count(); ++i) {
            if (kept[static_cast<std::size_t>(i)]) {
                row.Default->addItem((*values.Param)[i].Name);
            }
        }
        // addItem() made the first value current; undoing that makes the user choose a default. If
        // no value was kept, the box is empty and CanGoNext() holds the page.
        row.Default->setCurrentIndex(-1);
        UseScrollingPopup(*row.Default, DropDownRows);
        connect(row.Default, &QComboBox::currentIndexChanged, this,
                [this] { ScheduleUpdateActions(); });
        m_TLDefaultOptions->setItemWidget(item, 1, row.Default);
        // Pushed in step with m_valuesRows: Request() pairs the two lists by index.
        m_defaultRows.push_back(row);
    }
    ScheduleUpdateActions();
}

void TNewFormatWizard::FillSummary() {
    m_tlOptions->clear();
    const auto add = [this](const QString& label, const QString& value) {
        // Constructed with the tree as parent, the item adds itself to it and belongs to it, so
        // the pointer need not be kept.
        new QTreeWidgetItem(m_tlOptions, {label, value});
    };
    if (m_action == CreateFormat || m_action == CreateProfile) {
        add(LangText("cSAction"), LangText("cSCreateCustomFormatOrProfile"));
        add(LangText("cSlFormatName"), m_edFormatName->text());
        add(LangText("cSlProfileName"), m_edtProfileName->text());
        add(LangText("cSlOutputFormat"), m_cbOutputFormat->currentText());
        for (const TDefaultRow& row : m_defaultRows) {
            add(OptionText(*row.Param), row.Default->currentText());
        }
    } else if (m_action == DeleteFormat) {
        add(LangText("cSAction"), LangText("cSAddFormatDeleteCustomFormat"));
        // The name fields hold the chosen format and profile here because the selection handlers
        // copied them in.
        add(LangText("cSlFormatName"), m_edFormatName->text());
    } else {
        add(LangText("cSAction"), LangText("cSDeleteCustomProfile"));
        add(LangText("cSlFormatName"), m_edFormatName->text());
        add(LangText("cSlProfileName"), m_edtProfileName->text());
    }
}

// Tests what the controls show at once, such as an empty name or a missing choice; the name checks
// that end in a warning wait until Next().
bool TNewFormatWizard::CanGoNext(int index) const {
    if (!TBaseWizard::CanGoNext(index)) {
        return false;
    }
    const QWidget* page = Page(index);
    if (page == m_tsSelectAction) {
        return m_actions->checkedId() >= 0;
    }
    if (page == m_tsGeneralData) {
        return !m_edFormatName->text().trimmed().isEmpty();
    }
    if (page == m_tsSelectFormat) {
        return ChosenFormat() != nullptr &&
               (m_action != DeleteProfile || m_cbProfileName->currentIndex() >= 0);
    }
    if (page == m_tsProfile) {
        return !m_edtProfileName->text().trimmed().isEmpty() && ChosenContainer() != nullptr;
    }
    if (page == m_tsDefaultOptions) {
        // With no options checked there are no rows, all_of() is true and the page can be left, so
        // a profile without options passes here.
        return std::all_of(
            m_defaultRows.cbegin(), m_defaultRows.cend(),
            [](const TDefaultRow& row) { return !row.Default->currentText().isEmpty(); });
    }
    return true;
}

// Takes a TCustomNameProblem as an int and returns true when it showed a warning, which makes
// Next() stay on the page.
bool TNewFormatWizard::WarnAboutName(int problem) {
    const auto found = static_cast<TCustomNameProblem>(problem);
    if (found == TCustomNameProblem::None) {
        return false;
    }
    Dialogs().LogMessageDlg(this, QMessageBox::Warning, CustomNameProblemText(found, XMLLanguage()),
                            QMessageBox::Ok);
    return true;
}

void TNewFormatWizard::Next() {
    const QWidget* page = Page(CurrentPage());
    if (page == m_tsGeneralData &&
        WarnAboutName(static_cast<int>(CheckNewFormatName(m_settings, m_edFormatName->text())))) {
        return;
    }
    if (page == m_tsProfile) {
        // A new format has no profiles yet, so null is passed for CreateFormat; for CreateProfile
        // the name is checked together with the chosen format.
        const TVideoFormat* format = m_action == CreateProfile ? ChosenFormat() : nullptr;
        if (WarnAboutName(
                static_cast<int>(CheckNewProfileName(format, m_edtProfileName->text())))) {
            return;
        }
    }
    TBaseWizard::Next();
}

TCustomProfile TNewFormatWizard::Request() const {
    TCustomProfile request;
    request.FormatName = m_edFormatName->text();
    request.ProfileName = m_edtProfileName->text();
    request.Container = ChosenContainer();
    for (std::size_t i = 0; i < m_defaultRows.size() && i < m_valuesRows.size(); ++i) {
        const TValuesRow& values = m_valuesRows[i];
        TCustomOption option;
        option.Param = values.Param;
        // Keep starts all false and takes the ticks by the same mapping as in
        // FillDefaultOptions(), so it is indexed like the parameter's values, not like the
        // display.
        option.Keep.assign(static_cast<std::size_t>(values.Param->Count()), false);
        const auto checked = values.Values->Checked();
        for (std::size_t j = 0; j < values.Order.size() && j < std::size_t(checked.size()); ++j) {
            option.Keep[static_cast<std::size_t>(values.Order[j])] =
                checked[static_cast<qsizetype>(j)];
        }
        option.Default = m_defaultRows[i].Default->currentText();
        request.Options.push_back(std::move(option));
    }
    // A profile for an existing format brings no description or picture, even if those fields were
    // filled in before the action was changed.
    if (m_action == CreateFormat) {
        request.Description = m_memDesc->toPlainText().trimmed();
        const QImage picture = m_imgFormat->Picture();
        if (!picture.isNull()) {
            // The picture is encoded at 75 x 75 whatever its source size: one of 300 x 150 is
            // squeezed to fit, not cropped. Without a picture this field keeps its initial value.
            request.Picture =
                EncodeJpeg(picture.size() == QSize(PictureSide, PictureSide)
                               ? picture
                               : picture.scaled(PictureSide, PictureSide, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation));
        }
    }
    return request;
}

bool TNewFormatWizard::DoFinish() {
    // Request() runs inside the try block too, so a standard exception from collecting or encoding
    // is reported in the same way as one from the editor.
    try {
        TCustomFormatsEditor editor(m_settings);
        switch (m_action) {
        case CreateFormat:
        case CreateProfile:
            editor.CreateProfile(Request());
            break;
        case DeleteFormat:
            editor.DeleteFormat(ChosenFormat());
            break;
        case DeleteProfile:
            // The profile is identified by its name, as the items of this combo box carry no other
            // data.
            editor.DeleteProfile(ChosenFormat(), m_cbProfileName->currentText());
            break;
        default:
            return false;
        }
    } catch (const std::exception& error) {
        Dialogs().Error(this, ExceptionMessage(error));
        return false;
    }
    return true;
}
