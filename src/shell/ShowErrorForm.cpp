/*
 * Shows an error text in a read-only box and reports through the dialog's result how the user left
 * it. OK ends it with Accepted, "Show log" with ShowLogResult, and the caller reads the result
 * after the window has closed. The constructor builds the controls first and then calls
 * ApplyTexts(), which both labels and places the buttons, so it has to run again when the language
 * changes.
 */
#include "ShowErrorForm.h"

#include "support/XmlLanguage.h"
#include "widgets/GradientPanel.h"
#include "widgets/Pictures.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The places of the controls in the fixed client area.
constexpr QRect ImageRect(4, 4, 87, 78);
constexpr QRect MemoRect(95, 4, 369, 78);
constexpr int ButtonMinWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int ButtonTop = 84;
constexpr int RightEdge = 464; // right edge of the memo and the button
constexpr int ButtonGap = 6;

} // namespace

TShowErrorForm::TShowErrorForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TShowErrorForm"));
    setWindowIcon(Pictures::ApplicationIcon());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);

    m_panel = new TGradientPanel(this);
    m_panel->setObjectName(QStringLiteral("pnlTopGrad"));
    m_panel->setGeometry(rect());

    m_image = new QLabel(m_panel);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setGeometry(ImageRect);
    m_image->setPixmap(Pictures::ErrorPicture(ImageRect.size()));

    m_memo = new QPlainTextEdit(m_panel);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setGeometry(MemoRect);
    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap at the box's width, so there is nothing to scroll sideways.
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    m_btnOK = new QPushButton(m_panel);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);

    m_btnShowLog = new QPushButton(m_panel);
    m_btnShowLog->setObjectName(QStringLiteral("btnShowLog"));
    // An auto-default button would take over Enter when focused; without it Enter stays with OK.
    m_btnShowLog->setAutoDefault(false);
    // Stays disabled until the caller reports a log through SetLogAvailable().
    m_btnShowLog->setEnabled(false);
    // The value 2 differs from QDialog's Rejected (0) and Accepted (1), so the caller can tell the
    // three endings apart.
    connect(m_btnShowLog, &QPushButton::clicked, this, [this] { done(ShowLogResult); });

    ApplyTexts();
    // The memo was created first and leads the tab order, so OK is given the focus explicitly.
    m_btnOK->setFocus();
}

void TShowErrorForm::ApplyTexts() {
    ApplyTexts(XMLLanguage());
}

void TShowErrorForm::ApplyTexts(const TXMLLanguage& language) {
    setWindowTitle(language.Text(QStringLiteral("cSError")));
    m_btnOK->setText(language.Text(QStringLiteral("cSbtnOK")));
    m_btnShowLog->setText(language.Text(QStringLiteral("cSShowLog")));
    // A longer text in another language widens the buttons to the left.
    const int width = qMax(ButtonMinWidth, m_btnOK->sizeHint().width());
    m_btnOK->setGeometry(RightEdge - width, ButtonTop, width, ButtonHeight);
    const int logWidth = qMax(ButtonMinWidth, m_btnShowLog->sizeHint().width());
    // Placed from OK's actual width, so a wide OK pushes it left. With both at 75 pixels, OK
    // starts at 389 and this one at 464 - 75 - 6 - 75 = 308.
    m_btnShowLog->setGeometry(RightEdge - width - ButtonGap - logWidth, ButtonTop, logWidth,
                              ButtonHeight);
}

void TShowErrorForm::SetLogAvailable(bool available) {
    m_btnShowLog->setEnabled(available);
}

void TShowErrorForm::SetColors(const QColor& start, const QColor& end) {
    m_panel->SetColors(start, end);
}

void TShowErrorForm::SetErrorText(const QString& text) {
    // Replaces the earlier text as a whole; markup in it is shown literally.
    m_memo->setPlainText(text);
}

QString TShowErrorForm::ErrorText() const {
    return m_memo->toPlainText();
}
