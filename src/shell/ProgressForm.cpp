/*
 * Shows the progress of file reading and records the user's wish to stop. The caller pushes texts
 * and positions in through SetStatus() and SetPosition(). The button, Escape and the close box
 * meet in Cancel(), which sets the flag behind Cancelled() and emits CancelRequested() once. No
 * path here hides the window, so the caller's loop stays in control of its life.
 */
#include "ProgressForm.h"

#include "support/XmlLanguage.h"
#include "widgets/GradientPanel.h"
#include "widgets/Pictures.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {

// The places of the controls in the fixed client area.
constexpr QRect BarRect(8, 8, 233, 17);
constexpr QRect StatusRect(8, 29, 233, 18);
constexpr int ButtonMinWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonTop = 8;
constexpr int RightEdge = 331; // right edge of the button

// The bar counts in tenths of a percent, so a real position moves it smoothly.
constexpr int BarSteps = 1000;

} // namespace

TProgressForm::TProgressForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TProgressForm"));
    setWindowIcon(Pictures::ApplicationIcon());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);

    m_panel = new TGradientPanel(this);
    m_panel->setObjectName(QStringLiteral("pnlTopGrad"));
    // The fixed size is set before this, so rect() already covers the whole client area.
    m_panel->setGeometry(rect());

    m_pb = new QProgressBar(m_panel);
    m_pb->setObjectName(QStringLiteral("PB"));
    m_pb->setGeometry(BarRect);
    m_pb->setRange(0, BarSteps);
    m_pb->setValue(0);
    m_pb->setTextVisible(false);

    m_lStatus = new QLabel(m_panel);
    m_lStatus->setObjectName(QStringLiteral("lStatus"));
    m_lStatus->setGeometry(StatusRect);
    m_lStatus->setTextFormat(Qt::PlainText);

    m_btnCancel = new QPushButton(m_panel);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter presses the default button; Escape reaches reject().
    m_btnCancel->setDefault(true);
    connect(m_btnCancel, &QPushButton::clicked, this, &TProgressForm::Cancel);

    ApplyTexts();
}

void TProgressForm::ApplyTexts() {
    ApplyTexts(XMLLanguage());
}

void TProgressForm::ApplyTexts(const TXMLLanguage& language) {
    m_btnCancel->setText(language.Text(QStringLiteral("cSbtnCancel")));
    // Text wider than 75 pixels grows the button to the left: at 75 it starts at x = 256, at 90 it
    // starts at 241, just past the bar's last pixel.
    const int width = qMax(ButtonMinWidth, m_btnCancel->sizeHint().width());
    m_btnCancel->setGeometry(RightEdge - width, ButtonTop, width, ButtonHeight);
}

void TProgressForm::SetColors(const QColor& start, const QColor& end) {
    m_panel->SetColors(start, end);
}

void TProgressForm::SetCancelEnabled(bool enabled) {
    m_btnCancel->setEnabled(enabled);
}

void TProgressForm::SetStatus(const QString& text) {
    m_status = text;
    const QString shown =
        m_lStatus->fontMetrics().elidedText(text, Qt::ElideMiddle, m_lStatus->width());
    m_lStatus->setText(shown);
    // The tooltip carries the full text only when the line had to shorten it.
    m_lStatus->setToolTip(shown == text ? QString() : text);
}

void TProgressForm::SetPosition(double position) {
    // Comparisons with NaN are false, so std::clamp would let it through to lround().
    if (std::isnan(position)) {
        position = 0;
    }
    m_position = std::clamp(position, 0.0, 100.0);
    // 33.33 becomes 333.3 and is rounded to step 333 of 1000.
    m_pb->setValue(static_cast<int>(std::lround(m_position * BarSteps / 100.0)));
}

void TProgressForm::reject() {
    // A disabled Cancel button makes Escape do nothing. QDialog::reject() is not called, as it
    // would hide the window.
    if (m_btnCancel->isEnabled()) {
        Cancel();
    }
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    // The close box cancels like the button; the caller takes the window away.
    event->ignore();
    Cancel();
}

void TProgressForm::Cancel() {
    setResult(QDialog::Rejected);
    if (!m_cancelled) {
        // Set before the signal goes out, so a slot already sees Cancelled() as true and a second
        // cancel cannot emit again.
        m_cancelled = true;
        emit CancelRequested();
    }
}
