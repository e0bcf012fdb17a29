/*
 * Lets the user choose where and in what format jobs are written, and hands those choices to a
 * starting job. Choices flow downwards: a selected format row sets the catalogue's CurrentFormat
 * and refills the profile combo, the profile sets SelectedProfile and reloads the options tree,
 * and the tree's values become the summary text and a SetupChanged signal. The catalogue is shared
 * by pointer, while the target size and the current caption are kept here. A new catalogue leaves
 * the views empty until LoadListViewItems fills the list and SelectStartFormat or SelectFormat
 * puts a format in use.
 */
#include "OutputFormatPanel.h"

#include "catalogue/VideoSettings.h"
#include "joblist/FormatListModel.h"
#include "joblist/OptionTreeModel.h"
#include "settings/Settings.h"
#include "support/ByteSize.h"
#include "support/DebugLog.h"
#include "support/StringUtils.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"
#include "widgets/DropDownField.h"
#include "widgets/FormatListView.h"
#include "widgets/OptionsTreeView.h"

#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Each combo entry carries the address of a profile inside the catalogue, not a copy, so the
// entries must be cleared before that catalogue goes away. An entry without data gives null.
TVideoProfile* ProfileOf(const QComboBox& combo, int index) {
    return static_cast<TVideoProfile*>(combo.itemData(index).value<void*>());
}

} // namespace

TOutputFormatPanel::TOutputFormatPanel(TDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_formats(new TFormatListModel(this)),
      m_options(new TOptionTreeModel(this)) {
    setObjectName(QStringLiteral("TOutputFormatPanel"));
    // Comes before the connections, which need the widgets it creates; the two models already
    // exist because the views are built on them.
    BuildControls();

    // textEdited reports typing but not setText, so a folder set by SetOutputFolder emits no
    // FormatsChanged.
    connect(m_folder, &QLineEdit::textEdited, this, [this] { emit FormatsChanged(); });
    connect(m_folder, &QLineEdit::editingFinished, this, [this] {
        // Shown as jobs will use it: relative and empty folders resolved.
        const QString resolved = OutputFolder();
        // QLineEdit::setText moves the cursor and drops the undo history, so a text that is
        // already resolved is left alone.
        if (resolved != m_folder->text()) {
            m_folder->setText(resolved);
        }
    });
    connect(m_folderButton, &QToolButton::clicked, this, &TOutputFormatPanel::ChooseOutputFolder);
    connect(m_formatList, &TFormatListView::FormatSelected, this,
            &TOutputFormatPanel::SelectFormat);
    connect(m_formatList, &TFormatListView::MenuRequested, this,
            &TOutputFormatPanel::FormatMenuRequested);
    // Fires on a change of index alone; FillProfileCombo therefore calls OnProfileChanged itself
    // when it swaps the whole list.
    connect(m_profiles, &QComboBox::currentIndexChanged, this,
            &TOutputFormatPanel::OnProfileChanged);
    connect(m_options, &TOptionTreeModel::ValuesChanged, this,
            &TOutputFormatPanel::UpdateAdvancedSettingsText);
    // Reports typed, picked and programmatically set texts alike, which is how LoadSettings gets
    // the stored size taken.
    connect(m_fitInto, &QComboBox::currentTextChanged, this, &TOutputFormatPanel::TakeFitInto);
    // An editor left open would stay behind the closed drop-down.
    connect(m_advanced, &TDropDownField::PopupClosed, m_tree, &TOptionsTreeView::CloseEditor);
}

TOutputFormatPanel::~TOutputFormatPanel() = default;

void TOutputFormatPanel::BuildControls() {
    m_folderLabel = new QLabel(this);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("edOutputFolder"));
    m_folderButton = new QToolButton(this);
    m_folderButton->setObjectName(QStringLiteral("btnOutputFolder"));
    m_folderButton->setText(QStringLiteral("…"));
    m_folderLabel->setBuddy(m_folder);

    m_formatLabel = new QLabel(this);
    QFont bold = m_formatLabel->font();
    bold.setBold(true);
    m_formatLabel->setFont(bold);
    m_formatList = new TFormatListView(*m_formats, this);
    m_formatList->setObjectName(QStringLiteral("lvFormats"));
    // The list is still empty here; LoadListViewItems fits the height again once it has rows.
    m_formatList->setFixedHeight(m_formatList->FittedHeight());

    m_profileLabel = new QLabel(this);
    m_profiles = new QComboBox(this);
    m_profiles->setObjectName(QStringLiteral("cbProfiles"));
    m_profiles->setEditable(false);
    // The width follows the minimum length below instead of the longest profile name, so switching
    // formats does not shift the layout.
    m_profiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_profiles->setMinimumContentsLength(12);
    m_profileLabel->setBuddy(m_profiles);

    m_advancedLabel = new QLabel(this);
    m_advanced = new TDropDownField(this);
    m_advanced->setObjectName(QStringLiteral("edAdvancedSettings"));
    m_tree = new TOptionsTreeView(*m_options);
    m_tree->setObjectName(QStringLiteral("TL"));
    m_advanced->SetPopupContent(m_tree);
    m_advanced->SetPopupHeight(340);
    m_advancedLabel->setBuddy(&m_advanced->Field());

    // Must precede the layout, which places the label and box created there.
    BuildFitInto();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(2);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_folderButton);
    folderRow->addSpacing(12);
    folderRow->addWidget(m_fitLabel);
    folderRow->addWidget(m_fitInto);
    grid->addWidget(m_folderLabel, 0, 0);
    grid->addLayout(folderRow, 0, 1, 1, 3);
    grid->addWidget(m_formatLabel, 1, 0, 1, 4);
    grid->addWidget(m_formatList, 2, 0, 1, 4);
    grid->addWidget(m_profileLabel, 3, 0);
    grid->addWidget(m_profiles, 3, 1);
    grid->addWidget(m_advancedLabel, 3, 2);
    grid->addWidget(m_advanced, 3, 3);
    // Spare width is shared 2 to 3 between the profile combo and the options summary.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 3);
}

void TOutputFormatPanel::BuildFitInto() {
    m_fitLabel = new QLabel(this);
    m_fitInto = new QComboBox(this);
    m_fitInto->setObjectName(QStringLiteral("cbFitInto"));
    m_fitInto->setEditable(true);
    // Without this, pressing Enter on a typed size would add it to the list as a new entry.
    m_fitInto->setInsertPolicy(QComboBox::NoInsert);
    m_fitInto->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fitInto->setMinimumContentsLength(9);
    // The first entry, none, gets its text with the language's.
    m_fitInto->addItem(QString());
    for (const char* size : {"8 MB", "10 MB", "25 MB", "50 MB", "100 MB", "700 MB", "4.7 GB"}) {
        m_fitInto->addItem(QLatin1String(size));
    }
    m_fitLabel->setBuddy(m_fitInto);
}

// Runs on every change of the box's text, so it also sees half-typed sizes. For " 25 MB " it
// parses "25 MB", keeps the byte count and remembers the trimmed text; for "abc" it marks the box
// wrong and returns with both members unchanged.
void TOutputFormatPanel::TakeFitInto(const QString& text) {
    const QString trimmed = text.trimmed();
    // None is recognised by the entry's current text, since that text changes with the language.
    const bool none = trimmed.isEmpty() || trimmed == m_fitInto->itemText(0);
    const std::optional<int64_t> bytes = none ? std::optional<int64_t>(0) : ParseByteSize(trimmed);
    // A wrong text is shown in the error colour; the size taken before stays.
    QPalette palette = m_fitInto->lineEdit()->palette();
    // The normal colour comes from the combo's palette, because the line edit's own may still be
    // red from the previous text.
    palette.setColor(QPalette::Text,
                     bytes ? m_fitInto->palette().color(QPalette::Text) : QColor(Qt::red));
    m_fitInto->lineEdit()->setPalette(palette);
    m_fitInto->setProperty("wrong", !bytes);
    if (!bytes) {
        return;
    }
    m_targetBytes = *bytes;
    // None is kept as an empty text rather than the translated entry, so the stored setting does
    // not depend on the language.
    m_targetText = none ? QString() : trimmed;
    UpdateAdvancedSettingsText();
}

// Popups close first, while the rows an open editor works on still exist. The catalogue itself is
// not touched.
void TOutputFormatPanel::ClearFormatViews() {
    ClosePopups();
    m_options->Clear();
    {
        const QSignalBlocker blocker(m_profiles);
        m_profiles->clear();
    }
    m_formats->Clear();
    m_hasCurrent = false;
    m_currentCaption.clear();
    UpdateAdvancedSettingsText();
}

void TOutputFormatPanel::SetCatalogue(TVideoSettings* settings) {
    // The previous catalogue must still be alive here: this emits SetupChanged while m_settings
    // points to it, and a listener may ask for ConversionSetup.
    ClearFormatViews();
    m_settings = settings;
    emit FormatsChanged();
}

void TOutputFormatPanel::LoadListViewItems() {
    m_formats->Load(m_settings);
    m_formatList->setFixedHeight(m_formatList->FittedHeight());
    m_hasCurrent = false;
    m_currentCaption.clear();
    // The item of the format in use, so that selecting any other item switches to it; before a
    // format is in use, the item stored at the last close.
    const TVideoFormat* inUse = m_settings != nullptr ? m_settings->CurrentFormat : nullptr;
    const int row =
        m_formats->FindCaption(inUse != nullptr ? inUse->Name : ReadSelectedFormatSetting());
    if (row >= 0) {
        // With a stored name, the caption is merely noted: neither the view's selection nor
        // CurrentFormat changes until SelectStartFormat runs.
        m_hasCurrent = true;
        m_currentCaption = m_formats->Caption(row);
        if (inUse != nullptr) {
            // Shown selected again; the caption matches, so nothing is rebuilt.
            m_formatList->setCurrentIndex(m_formats->index(row));
        }
    }
    emit FormatsChanged();
}

void TOutputFormatPanel::SelectFormat(int row) {
    if (m_settings == nullptr || row < 0 || row >= m_formats->rowCount()) {
        return;
    }
    const QString caption = m_formats->Caption(row);
    if (m_hasCurrent && m_currentCaption == caption) {
        return;
    }
    // Recorded before the scrolling below, which selects the row in the view; a selection reported
    // back from there then ends at the caption check above.
    m_hasCurrent = true;
    m_currentCaption = caption;
    m_settings->CurrentFormat = m_settings->Formats.FindByName(caption);
    if (m_settings->CurrentFormat != nullptr) {
        FillProfileCombo();
    }
    ScrollFormatIntoView(row);
    emit FormatsChanged();
}

void TOutputFormatPanel::FillProfileCombo() {
    TVideoFormat* format = m_settings != nullptr ? m_settings->CurrentFormat : nullptr;
    int selected = -1;
    {
        // Adding the first item to an empty combo makes it current. Unblocked, that would reach
        // OnProfileChanged(0) and overwrite SelectedProfile: a format whose third profile was
        // selected would fall back to its first before IndexOf is asked.
        const QSignalBlocker blocker(m_profiles);
        m_profiles->clear();
        if (format != nullptr) {
            if (format->SelectedProfile == nullptr) {
                format->SelectedProfile = format->DefaultProfile;
            }
            // Iterates by reference because the address of the element itself is stored in the
            // entry.
            for (TVideoProfile& profile : *format) {
                m_profiles->addItem(profile.Name,
                                    QVariant::fromValue(static_cast<void*>(&profile)));
            }
            // Entries were added in the format's own order, so the profile's index there is also
            // its combo row.
            selected = format->IndexOf(format->SelectedProfile);
            m_profiles->setCurrentIndex(selected);
        }
    }
    // Also when the entry's text is the one shown before: the tree shows this format's profile.
    OnProfileChanged(selected);
}

// Called by the combo's signal and directly by FillProfileCombo; -1 means no profile. The choice
// is written into the format, so returning to that format later shows the same profile.
void TOutputFormatPanel::OnProfileChanged(int index) {
    TVideoFormat* format = m_settings != nullptr ? m_settings->CurrentFormat : nullptr;
    TVideoProfile* profile = index >= 0 ? ProfileOf(*m_profiles, index) : nullptr;
    if (format != nullptr && profile != nullptr) {
        format->SelectedProfile = profile;
        LoadAdvancedOptions();
    } else if (m_options->rowCount() > 0) {
        m_options->Clear();
        UpdateAdvancedSettingsText();
    }
}

void TOutputFormatPanel::LoadAdvancedOptions() {
    const TVideoFormat* format = m_settings != nullptr ? m_settings->CurrentFormat : nullptr;
    TVideoProfile* profile = format != nullptr ? format->SelectedProfile : nullptr;
    Log(QStringLiteral("LoadAdvancedOptions format = \"%1\" profile = \"%2\"")
            .arg(format != nullptr ? format->Name : QString(),
                 profile != nullptr ? profile->Name : QString()));
    // The editor belongs to a row that the load below replaces.
    m_tree->CloseEditor();
    if (m_settings != nullptr) {
        m_options->Load(*m_settings, profile);
    } else {
        m_options->Clear();
    }
    m_tree->ExpandAll();
    UpdateAdvancedSettingsText();
}

// Additions follow a non-empty summary, copying first and the size last; with 25 MB taken, "; "
// and the size phrase end the text. SetupChanged goes out even when the text stays the same,
// because the target size can change while the summary is empty.
void TOutputFormatPanel::UpdateAdvancedSettingsText() {
    QString summary = m_options->Summary(XMLLanguage());
    if (!summary.isEmpty() && ReadCopyStreamsSetting()) {
        summary += QStringLiteral("; ") + XMLLanguage().Text(QStringLiteral("cSCopyWhenPossible"));
    }
    if (!summary.isEmpty() && m_targetBytes > 0) {
        summary += QStringLiteral("; ") +
                   FormatText(LangText("cSFitIntoSummary"), {ByteSizeText(m_targetBytes)});
    }
    m_advanced->SetText(summary);
    emit SetupChanged();
}

void TOutputFormatPanel::ScrollFormatIntoView(int row) {
    m_formatList->ScrollFormatIntoView(row);
}

// Does not go through SelectFormat: LoadListViewItems may already have noted this caption, and
// SelectFormat would then return without filling anything.
void TOutputFormatPanel::SelectStartFormat() {
    if (m_settings == nullptr) {
        return;
    }
    int row = CurrentRow();
    if (row < 0 && m_formats->rowCount() > 0) {
        row = 0;
    }
    m_hasCurrent = row >= 0;
    m_currentCaption = m_formats->Caption(row);
    TVideoFormat* format = row >= 0 ? m_settings->Formats.FindByName(m_currentCaption) : nullptr;
    // With no row listed, the catalogue's first format comes into use although the list has no
    // current item.
    m_settings->CurrentFormat = format != nullptr ? format : m_settings->Formats.At(0);
    FillProfileCombo();
    ScrollFormatIntoView(row);
    emit FormatsChanged();
}

void TOutputFormatPanel::SelectFormatAgain(const QString& caption) {
    int row = m_formats->FindCaption(caption);
    if (row < 0 && m_formats->rowCount() > 0) {
        row = 0;
    }
    if (row >= 0) {
        // Gets SelectFormat past its same-caption check, so profiles and options are rebuilt even
        // for the format already in use.
        m_hasCurrent = false;
        SelectFormat(row);
    }
}

void TOutputFormatPanel::ResetFormatToDefault() {
    if (SelectedCaption().isEmpty() || m_settings == nullptr) {
        return;
    }
    if (!m_dialogs.Ask(window(), LangText("cSResetFormatConfirmation"))) {
        return;
    }
    const TVideoFormat* format = m_settings->CurrentFormat;
    if (format == nullptr) {
        return;
    }
    // Only the profile on view: the other profiles keep their stored values, the format its
    // shown flag and selected profile.
    if (format->SelectedProfile != nullptr) {
        DeleteProfileValues(format->Brand, format->Name, format->SelectedProfile->Name);
    }
    // The reload afterwards brings the tree and summary in line with the reset values and emits
    // SetupChanged.
    m_options->ResetToDefault(format->Name);
    LoadAdvancedOptions();
}

void TOutputFormatPanel::RemoveFormat() {
    // The last listed format cannot be removed, so there is a row left to select at the end.
    if (SelectedCaption().isEmpty() || m_settings == nullptr || ListedFormats() <= 1) {
        return;
    }
    if (!m_dialogs.Ask(window(), LangText("cSRemoveFormatConfirmation"))) {
        return;
    }
    if (m_settings->CurrentFormat != nullptr) {
        // Removing clears the flag; the format and its values stay in the catalogue.
        m_settings->CurrentFormat->Selected = false;
    }
    LoadListViewItems();
    // Makes SelectFormat(0) run in full, so CurrentFormat moves from the removed format to the
    // first listed one.
    m_hasCurrent = false;
    SelectFormat(0);
}

// Asks the view, not m_currentCaption; the two differ after LoadListViewItems has noted a stored
// name without selecting it.
QString TOutputFormatPanel::SelectedCaption() const {
    return m_formats->Caption(m_formatList->SelectedRow());
}

int TOutputFormatPanel::ListedFormats() const {
    return m_formats->rowCount();
}

// Looked up anew on each call because rows shift when the list is reloaded; a caption no longer
// listed also gives -1.
int TOutputFormatPanel::CurrentRow() const {
    return m_hasCurrent ? m_formats->FindCaption(m_currentCaption) : -1;
}

QString TOutputFormatPanel::OutputFolderText() const {
    return m_folder->text();
}

QString TOutputFormatPanel::OutputFolder() const {
    return ResolveOutputFolder(m_folder->text());
}

void TOutputFormatPanel::SetOutputFolder(const QString& folder) {
    m_folder->setText(ResolveOutputFolder(folder));
}

void TOutputFormatPanel::ChooseOutputFolder() {
    const QString chosen =
        m_dialogs.SelectFolder(window(), LangText("cSSelectOutputFolder"), OutputFolder());
    // An empty answer keeps the present folder.
    if (!chosen.isEmpty()) {
        SetOutputFolder(chosen);
    }
}

std::optional<TConversionSetup> TOutputFormatPanel::ConversionSetup() const {
    if (m_settings == nullptr) {
        return std::nullopt;
    }
    std::optional<TConversionSetup> setup = TakeConversionSetup(*m_settings, OutputFolder());
    if (setup) {
        // The size lives in the panel, not in the catalogue, so it is added after the setup is
        // taken; 0 means no size to fill.
        setup->Choices.TargetBytes = m_targetBytes;
    }
    return setup;
}

void TOutputFormatPanel::LoadSettings() {
    SetOutputFolder(ReadOutputFolderSetting());
    // A stored text that is no size (edited by hand) means none.
    const QString stored = ReadTargetSizeSetting();
    // Setting the text triggers TakeFitInto, which fills m_targetBytes and m_targetText.
    m_fitInto->setCurrentText(ParseByteSize(stored) ? stored : m_fitInto->itemText(0));
}

void TOutputFormatPanel::SaveSettings() const {
    const QString selected = SelectedCaption();
    // With nothing selected, the previously stored format name is kept.
    if (!selected.isEmpty()) {
        WriteSelectedFormatSetting(selected);
    }
    if (m_settings != nullptr) {
        SaveConvOptionsValues(*m_settings);
    }
    WriteOutputFolderSetting(OutputFolder());
    // Stores the text rather than the byte count, so "4.7 GB" comes back as it was entered.
    WriteTargetSizeSetting(m_targetText);
}

void TOutputFormatPanel::ClosePopups() {
    m_profiles->hidePopup();
    // The editor sits inside the drop-down and is closed before it. CloseEditor may run again
    // through PopupClosed, so it has to cope with no editor being open.
    m_tree->CloseEditor();
    m_advanced->ClosePopup();
}

void TOutputFormatPanel::ApplyTexts() {
    m_folderLabel->setText(LangText("cSOutputFolder"));
    m_folderButton->setToolTip(LangText("cSSelectOutputFolder"));
    m_formatLabel->setText(LangText("cSOutputFormat"));
    m_profileLabel->setText(LangText("cSOutputProfile"));
    // The colon is added here because the tree's band caption uses the same text without it.
    m_advancedLabel->setText(LangText("cSAdvOptions") + QLatin1Char(':'));
    m_fitLabel->setText(LangText("cSFitInto"));
    m_fitInto->setToolTip(LangText("cSFitIntoTip"));
    {
        // The none entry in the new language, shown when it is the choice; a size typed in stays
        // (renaming the entry would show its text in the box).
        const QString shown = m_fitInto->currentText();
        const QString none = LangText("cSFitIntoNone");
        {
            // Renaming the current entry also changes the box's text; blocked, TakeFitInto does
            // not see that passing state.
            const QSignalBlocker blocker(m_fitInto);
            m_fitInto->setItemText(0, none);
        }
        // Unblocked on purpose: with no size taken, a wrong text such as "abc" gives way to none,
        // and TakeFitInto then removes the error colour.
        m_fitInto->setCurrentText(m_targetBytes == 0 ? none : shown);
    }
    m_tree->SetBandCaption(LangText("cSAdvOptions"));
    // The summary is made of translated texts, so it has to be rebuilt too.
    UpdateAdvancedSettingsText();
}
