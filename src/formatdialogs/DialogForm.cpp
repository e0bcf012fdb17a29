/*
 * Builds the common frame of the OK/Cancel dialogs: a gradient panel filling the window, a content
 * layout above and a button row below. The constructor creates the layouts and buttons, wires the
 * buttons to accept() and reject(), and sets their texts last. Subclasses add to the two layouts
 * afterwards.
 */
#include "DialogForm.h"

#include "support/XmlLanguage.h"
#include "widgets/GradientPanel.h"
#include "widgets/Pictures.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int ButtonMinWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int Margin = 8;

QPushButton* MakeButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(ButtonMinWidth, ButtonHeight);
    return button;
}

} // namespace

TDialogForm::TDialogForm(QWidget* parent) : QDialog(parent) {
    setWindowIcon(Pictures::ApplicationIcon());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_background = new TGradientPanel(this);
    m_background->setObjectName(QStringLiteral("pnlTopGrad"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_background);

    auto* inner = new QVBoxLayout(m_background);
    inner->setContentsMargins(Margin, Margin, Margin, Margin);
    inner->setSpacing(Margin);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    // The stretch factor of 1 gives the content all spare height, so the button row keeps its own
    // height at the bottom.
    inner->addLayout(m_content, 1);

    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->addStretch(1);
    m_ok = MakeButton("btnOK", m_background);
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    m_cancel = MakeButton("btnCancel", m_background);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_buttons->addWidget(m_ok);
    m_buttons->addWidget(m_cancel);
    inner->addLayout(m_buttons);

    // Named with its class because a subclass's override cannot run yet: its controls do not exist
    // while this constructor runs.
    TDialogForm::ApplyTexts();
}

void TDialogForm::ApplyTexts() {
    m_ok->setText(XMLLanguage().Text(QStringLiteral("cSbtnOK")));
    m_cancel->setText(XMLLanguage().Text(QStringLiteral("cSbtnCancel")));
}
