#include "OptionsForm.h"

#include "shell/OptionsFrame.h"

#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "support/XmlLanguage.h"
#include "widgets/Pictures.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr int ButtonMinWidth = 75;
constexpr int ButtonHeight = 25;

// Makes the button open its dialog over the window, or disables it when there is none yet.
void Connect(QPushButton* button, const std::function<void(QWidget*)>& open, QWidget* window) {
    if (!open) {
        button->setEnabled(false);
        return;
    }
    QObject::connect(button, &QPushButton::clicked, window, [open, window] { open(window); });
}

QPushButton* MakeButton(const char* name, const char* textKey, QWidget* parent) {
    // The buttons keep the texts of the language the window was opened in.
    auto* button = new QPushButton(XMLLanguage().Text(QLatin1String(textKey)), parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(ButtonMinWidth, ButtonHeight);
    return button;
}

} // namespace

TOptionsForm::TOptionsForm(TFormatDialogs formatDialogs, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TOptionsForm"));
    setWindowIcon(Pictures::ApplicationIcon());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    m_frame = new TOptionsFrame(this);
    // The design size is the least; a larger font or a longer translation makes it grow.
    m_frame->setMinimumSize(ClientWidth, ClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_ok = MakeButton("btnOK", "cSbtnOK", this);
    m_ok->setDefault(true);
    m_cancel = MakeButton("btnCancel", "cSbtnCancel", this);
    m_cancel->setAutoDefault(false);
    m_frame->ButtonRow()->addWidget(m_ok);
    m_frame->ButtonRow()->addWidget(m_cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_frame->Save();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    Connect(m_frame->FilterButton(), formatDialogs.ConfigureFormats, this);
    Connect(m_frame->ManageCustomFormatsButton(), formatDialogs.ManageCustomFormats, this);
}

void TOptionsForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        m_language = XMLLanguage().CurrentLanguage();
        m_priority = ConverterPriority();
        m_threads = ConverterThreads();
        m_frame->Fill();
        // Filled, the window may need more room than when it was centred on its owner.
        layout()->activate();
        adjustPosition(parentWidget());
        m_ok->setFocus();
    }
    QDialog::showEvent(event);
}

void TOptionsForm::reject() {
    // Cancel, Escape and the close box leave everything as it was when the window opened.
    if (XMLLanguage().CurrentLanguage() != m_language && !XMLLanguage().LoadLanguage(m_language)) {
        Log(QStringLiteral("Options: the language %1 cannot be loaded again; %2 stays")
                .arg(m_language, XMLLanguage().CurrentLanguage()));
    }
    SetConverterPriority(m_priority);
    SetConverterThreads(m_threads);
    QDialog::reject();
}
