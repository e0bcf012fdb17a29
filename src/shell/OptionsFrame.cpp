/*
 * Builds the contents of the options dialog and carries values between its controls and the
 * settings. The constructor creates the widgets without texts; ApplyTexts supplies these and runs
 * again after each language change. Fill loads the current values with signals blocked, so that
 * showing them doesn't count as a choice. Language, priority and thread count act as soon as they
 * are changed, through signal handlers, while the three check boxes are only read when Save runs.
 * Save then writes all six values to the settings.
 */
#include "OptionsFrame.h"

#include "shell/ButtonPictures.h"

#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "support/XmlLanguage.h"
#include "widgets/FlagPictures.h"
#include "widgets/GradientPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>

namespace {

// The title panel's colour, both ends of its gradient.
constexpr QRgb TitleColour = qRgb(255, 255, 225);
constexpr int TitlePictureSide = 24;

// The priority entries in list order; an entry stands for its index minus PriorityOffset.
const std::array<const char*, 5> PriorityKeys{"cSLow", "cSBelowNormal", "cSNormal", "cSAboveNormal",
                                              "cSHigh"};
// The five entries thus stand for priorities -2 to 2, with "cSNormal" at index 2 standing for 0.
constexpr int PriorityOffset = 2;

// The label starts empty, as ApplyTexts sets its text. Word wrap lets a long translation take more
// lines instead of widening the dialog.
QLabel* MakeLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The signals are connected only after the controls are set up, so that adding entries or setting
// the range doesn't change a setting.
TOptionsFrame::TOptionsFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OptionsFrame"));

    m_pTitle = new TGradientPanel(this);
    m_pTitle->setObjectName(QStringLiteral("pTitle"));
    m_pTitle->SetColors(QColor(TitleColour), QColor(TitleColour));
    auto* image = new QLabel(m_pTitle);
    image->setObjectName(QStringLiteral("ImageTitle"));
    image->setFixedSize(TitlePictureSide, TitlePictureSide);
    image->setPixmap(ButtonPicture(TButtonPicture::Options, TitlePictureSide));
    m_lTitleTip = MakeLabel(QStringLiteral("lTitleTip"), m_pTitle);
    QFont bold = m_lTitleTip->font();
    bold.setBold(true);
    m_lTitleTip->setFont(bold);
    m_label1 = MakeLabel(QStringLiteral("Label1"), m_pTitle);

    auto* titleTexts = new QVBoxLayout;
    titleTexts->setSpacing(2);
    titleTexts->addWidget(m_lTitleTip);
    titleTexts->addWidget(m_label1);
    titleTexts->addStretch(1);
    auto* titleLayout = new QHBoxLayout(m_pTitle);
    titleLayout->setContentsMargins(8, 6, 8, 6);
    titleLayout->setSpacing(8);
    titleLayout->addWidget(image, 0, Qt::AlignTop);
    titleLayout->addLayout(titleTexts, 1);

    m_pnlTopGrad = new TGradientPanel(this);
    m_pnlTopGrad->setObjectName(QStringLiteral("pnlTopGrad"));
    m_pnlTopGrad->SetColors(QColor(ConverterColors::GradientStart),
                            QColor(ConverterColors::GradientEnd));

    m_lLang = MakeLabel(QStringLiteral("lLang"), m_pnlTopGrad);
    m_cbLang = new QComboBox(m_pnlTopGrad);
    m_cbLang->setObjectName(QStringLiteral("cbLang"));
    m_cbLang->setIconSize(FlagPictureSize);
    m_lLang->setBuddy(m_cbLang);

    m_lConvPri = MakeLabel(QStringLiteral("lConvPri"), m_pnlTopGrad);
    m_cbConverterPriority = new QComboBox(m_pnlTopGrad);
    m_cbConverterPriority->setObjectName(QStringLiteral("cbConverterPriority"));
    // Empty entries hold the places: ApplyTexts only sets texts by index and adds no entries
    // itself.
    for (std::size_t i = 0; i < PriorityKeys.size(); ++i) {
        m_cbConverterPriority->addItem(QString());
    }
    // A combo box selects the first entry added to it, which would show the lowest priority;
    // nothing is selected until Fill sets the real one.
    m_cbConverterPriority->setCurrentIndex(-1);
    m_lConvPri->setBuddy(m_cbConverterPriority);

    m_lConverterThreads = MakeLabel(QStringLiteral("lConverterThreads"), m_pnlTopGrad);
    m_seConverterThreads = new QSpinBox(m_pnlTopGrad);
    m_seConverterThreads->setObjectName(QStringLiteral("seConverterThreads"));
    m_seConverterThreads->setRange(MinConverterThreads, MaxConverterThreads);
    m_seConverterThreads->setMinimumWidth(60);
    m_lConverterThreads->setBuddy(m_seConverterThreads);

    m_cbRememberJobList = new QCheckBox(m_pnlTopGrad);
    m_cbRememberJobList->setObjectName(QStringLiteral("cbRememberJobList"));
    m_chKeepFolders = new QCheckBox(m_pnlTopGrad);
    m_chKeepFolders->setObjectName(QStringLiteral("chKeepFolders"));
    m_cbCopyStreams = new QCheckBox(m_pnlTopGrad);
    m_cbCopyStreams->setObjectName(QStringLiteral("cbCopyStreams"));

    m_btnFilter = new QPushButton(m_pnlTopGrad);
    m_btnFilter->setObjectName(QStringLiteral("btnFilter"));
    m_btnManageCustomFormats = new QPushButton(m_pnlTopGrad);
    m_btnManageCustomFormats->setObjectName(QStringLiteral("btnManageCustomFormats"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_btnFilter);
    buttons->addWidget(m_btnManageCustomFormats);
    buttons->addStretch(1);

    auto* controls = new QVBoxLayout(m_pnlTopGrad);
    controls->setContentsMargins(10, 8, 10, 8);
    controls->setSpacing(2);
    controls->addWidget(m_lLang);
    controls->addWidget(m_cbLang);
    controls->addSpacing(6);
    controls->addWidget(m_lConvPri);
    controls->addWidget(m_cbConverterPriority);
    controls->addSpacing(6);
    controls->addWidget(m_lConverterThreads);
    controls->addWidget(m_seConverterThreads, 0, Qt::AlignLeft);
    controls->addSpacing(6);
    controls->addWidget(m_cbRememberJobList);
    controls->addWidget(m_chKeepFolders);
    controls->addWidget(m_cbCopyStreams);
    controls->addSpacing(10);
    controls->addLayout(buttons);
    controls->addStretch(1);
    // Holds only a stretch here. The dialog appends its OK and Cancel buttons behind it, which
    // pushes them to the far end of the row.
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(6);
    m_buttonRow->addStretch(1);
    controls->addLayout(m_buttonRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pTitle);
    layout->addWidget(m_pnlTopGrad, 1);

    // This signal also comes when code changes the index, not just the user; hence the signal
    // blockers in the methods below.
    connect(m_cbLang, &QComboBox::currentIndexChanged, this, &TOptionsFrame::LanguageChosen);
    // Index -1 means no selection and must not be converted, as it would come out as priority -3.
    connect(m_cbConverterPriority, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index >= 0) {
            SetConverterPriority(index - PriorityOffset);
        }
    });
    connect(m_seConverterThreads, &QSpinBox::valueChanged, this,
            [](int value) { SetConverterThreads(value); });

    // Needs every label, button and combo box entry made above, so it comes last.
    ApplyTexts();
}

void TOptionsFrame::ApplyTexts() {
    // The title belongs to the top-level window that holds this frame, and the heading in the
    // title panel repeats it.
    window()->setWindowTitle(LangText("cSOptionsCaption"));
    m_lTitleTip->setText(window()->windowTitle());
    m_label1->setText(LangText("cSOptionsTip"));
    m_lLang->setText(LangText("cSLanguage"));
    m_lConvPri->setText(LangText("cSConverterPriority"));
    m_lConverterThreads->setText(LangText("cSConvertThreads"));
    m_cbRememberJobList->setText(LangText("cSRememberJobList"));
    m_chKeepFolders->setText(LangTextOr("cSKeepFolderStructure", "Keep folder structure"));
    m_cbCopyStreams->setText(LangText("cSCopyStreams"));
    m_cbCopyStreams->setToolTip(LangText("cSCopyStreamsTip"));
    m_btnFilter->setText(LangText("cSConfigureFormats"));
    m_btnManageCustomFormats->setText(LangText("cSManageCustomFormats"));
    // Only the entries' texts change, so the selection stays and nothing is chosen anew.
    for (std::size_t i = 0; i < PriorityKeys.size(); ++i) {
        m_cbConverterPriority->setItemText(static_cast<int>(i), LangText(PriorityKeys[i]));
    }
}

// Runs each time the dialog is opened, so check box changes that were cancelled earlier are
// replaced by the stored values. The check boxes need no blocker, since nothing here is connected
// to them.
void TOptionsFrame::Fill() {
    const QSignalBlocker blockLanguages(m_cbLang);
    const QSignalBlocker blockPriority(m_cbConverterPriority);
    const QSignalBlocker blockThreads(m_seConverterThreads);

    ApplyTexts();
    FillLanguages();
    SelectCurrentLanguage();

    // Priority -1 gives index 1, "cSBelowNormal". A value of 3 would give index 5, past the last
    // entry, so nothing is selected and the setting itself stays as it is.
    const int priorityIndex = ConverterPriority() + PriorityOffset;
    const bool listed = priorityIndex >= 0 && priorityIndex < m_cbConverterPriority->count();
    m_cbConverterPriority->setCurrentIndex(listed ? priorityIndex : -1);

    m_seConverterThreads->setValue(ConverterThreads());
    m_cbRememberJobList->setChecked(ReadRememberJobListSetting());
    m_chKeepFolders->setChecked(ReadKeepFolderStructureSetting());
    m_cbCopyStreams->setChecked(ReadCopyStreamsSetting());
}

// Language, priority and threads are taken from what is in force, not from the controls, because
// the handlers have already applied them. A priority the list cannot show is therefore written
// back unchanged.
void TOptionsFrame::Save() {
    // Must be a named object: it lives until the method returns and so spans all six writes.
    const TRegistryBatch batch;
    WriteLanguageSetting(XMLLanguage().CurrentLanguage());
    WriteConverterPrioritySetting(ConverterPriority());
    WriteConverterThreadsSetting(ConverterThreads());
    WriteRememberJobListSetting(m_cbRememberJobList->isChecked());
    WriteKeepFolderStructureSetting(m_chKeepFolders->isChecked());
    WriteCopyStreamsSetting(m_cbCopyStreams->isChecked());
}

// Leaves the first language selected, so SelectCurrentLanguage has to follow. Without the blocker,
// adding that first entry would load its language.
void TOptionsFrame::FillLanguages() {
    const QSignalBlocker block(m_cbLang);
    m_cbLang->clear();
    for (const TStringWithValue& language : XMLLanguage().ListLanguages()) {
        // A language named "English" looks for the picture "FLAGENGLISH"; one without a picture is
        // still listed, just without an icon.
        const QPixmap flag = FlagPicture(QStringLiteral("FLAG") + language.Name.toUpper());
        if (flag.isNull()) {
            m_cbLang->addItem(language.Value, language.Name);
        } else {
            // The user sees Value, while Name is kept as the item's data, the key by which the
            // other methods find and load the language.
            m_cbLang->addItem(QIcon(flag), language.Value, language.Name);
        }
    }
}

void TOptionsFrame::SelectCurrentLanguage() {
    const QSignalBlocker block(m_cbLang);
    // The key compared exactly: "english" is another file than "English".
    const QString current = XMLLanguage().CurrentLanguage();
    // Stays -1 when the current language is not in the list, which leaves the box without a
    // selection.
    int found = -1;
    for (int i = 0; i < m_cbLang->count() && found < 0; ++i) {
        if (m_cbLang->itemData(i).toString() == current) {
            found = i;
        }
    }
    m_cbLang->setCurrentIndex(found);
}

// Loads the chosen language at once and redraws the frame's texts in it. If loading fails, the box
// goes back to the language still in force.
void TOptionsFrame::LanguageChosen(int index) {
    if (index < 0) {
        return;
    }
    const QString key = m_cbLang->itemData(index).toString();
    if (!XMLLanguage().LoadLanguage(key)) {
        Log(QStringLiteral("Options: the language %1 cannot be loaded; %2 stays")
                .arg(key, XMLLanguage().CurrentLanguage()));
        // Blocks the box's signals while it resets the selection, so this handler isn't entered
        // again.
        SelectCurrentLanguage();
        return;
    }
    ApplyTexts();
}
