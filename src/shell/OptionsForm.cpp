#include "OptionsForm.h"

#include "shell/OptionsFrame.h"

#include "support/XmlLanguage.h"
#include "widgets/Pictures.h"

#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr int ButtonMinWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonMargin = 8; // from the right and the bottom edge

// Makes the button open its dialog over the window, or disables it when there is none yet.
void Connect(QPushButton* button, const std::function<void(QWidget*)>& open, QWidget* window) {
    if (!open) {
        button->setEnabled(false);
        return;
    }
    QObject::connect(button, &QPushButton::clicked, window, [open, window] { open(window); });
}

} // namespace

TOptionsForm::TOptionsForm(TFormatDialogs formatDialogs, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TOptionsForm"));
    setWindowIcon(Pictures::ApplicationIcon());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);

    m_frame = new TOptionsFrame(this);
    m_frame->setGeometry(rect());

    // The button keeps the text of the language the window was opened in.
    m_ok = new QPushButton(XMLLanguage().Text(QStringLiteral("cSbtnOK")), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    const int width = qMax(ButtonMinWidth, m_ok->sizeHint().width());
    m_ok->setGeometry(ClientWidth - ButtonMargin - width,
                      ClientHeight - ButtonMargin - ButtonHeight, width, ButtonHeight);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_frame->Save();
        accept();
    });

    Connect(m_frame->FilterButton(), formatDialogs.ConfigureFormats, this);
    Connect(m_frame->ManageCustomFormatsButton(), formatDialogs.ManageCustomFormats, this);
}

void TOptionsForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        m_frame->Fill();
        m_ok->raise();
        m_ok->setFocus();
    }
    QDialog::showEvent(event);
}
