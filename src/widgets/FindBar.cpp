/*
 * Turns typing, keys and button clicks into FindRequested signals and shows the outcome that the
 * receiver reports through SetFound. Typing asks with `again` false, while Enter and the two
 * buttons ask with it true. No separate flag records a failed search: the text of the note label
 * is the state, which NotFoundShown reads and ApplyTexts renews in a new language. Closing clears
 * that state before Closed is emitted.
 */
#include "FindBar.h"

#include "support/XmlLanguage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TFindBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_caption = new QLabel(this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("edFind"));
    m_field->setClearButtonEnabled(true);
    m_caption->setBuddy(m_field);
    m_previous = new QPushButton(this);
    m_previous->setObjectName(QStringLiteral("btnFindPrevious"));
    // In a dialog, a push button is otherwise an automatic default that Enter could press.
    m_previous->setAutoDefault(false);
    m_next = new QPushButton(this);
    m_next->setObjectName(QStringLiteral("btnFindNext"));
    m_next->setAutoDefault(false);
    m_notFound = new QLabel(this);
    m_notFound->setObjectName(QStringLiteral("lblNotFound"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("btnFindClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));

    layout->addWidget(m_caption);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_notFound);
    layout->addWidget(m_close);

    // textEdited comes from the user's edits and not from setText, so filling the field by code
    // starts no search. An emptied field asks for nothing and just drops the note.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty()) {
            SetFound(true);
        } else {
            emit FindRequested(text, false, false);
        }
    });
    const auto find = [this](bool backward) {
        if (!m_field->text().isEmpty()) {
            emit FindRequested(m_field->text(), backward, true);
        }
    };
    connect(m_next, &QPushButton::clicked, this, [find] { find(false); });
    connect(m_previous, &QPushButton::clicked, this, [find] { find(true); });
    connect(m_close, &QToolButton::clicked, this, &TFindBar::Close);
    m_field->installEventFilter(this);
    // Comes last, as it writes to the labels and buttons made above.
    ApplyTexts(XMLLanguage());
}

void TFindBar::ApplyTexts(const TXMLLanguage& language) {
    m_caption->setText(language.Text(QStringLiteral("cSFind")));
    m_previous->setText(language.Text(QStringLiteral("cSFindPrevious")));
    m_next->setText(language.Text(QStringLiteral("cSFindNext")));
    m_notFoundText = language.Text(QStringLiteral("cSTextNotFound"));
    // Its room is kept while it is empty, so the field does not change its width.
    m_notFound->setMinimumWidth(m_notFound->fontMetrics().horizontalAdvance(m_notFoundText));
    // A note already on show is still in the former language. The translation must not be empty,
    // or NotFoundShown would report a failed search as found.
    if (NotFoundShown()) {
        m_notFound->setText(m_notFoundText);
    }
    m_close->setToolTip(language.Text(QStringLiteral("cSbtnClose")));
}

void TFindBar::Open() {
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

QString TFindBar::Text() const {
    return m_field->text();
}

void TFindBar::SetFound(bool found) {
    m_notFound->setText(found ? QString() : m_notFoundText);
    // The field turns reddish while its text is nowhere, as find fields do on the desktop.
    QPalette colours = m_field->parentWidget()->palette();
    // Each call starts from the bar's own palette, so a found text needs no undoing of the red.
    // The text is set to black because a dark theme's light text would be hard to read on the pale
    // base.
    if (!found) {
        colours.setColor(QPalette::Base, QColor(0xFF, 0xD8, 0xD8));
        colours.setColor(QPalette::Text, Qt::black);
    }
    m_field->setPalette(colours);
}

bool TFindBar::NotFoundShown() const {
    return !m_notFound->text().isEmpty();
}

// The text stays in the field, so Open offers it again, selected.
void TFindBar::Close() {
    hide();
    SetFound(true);
    emit Closed();
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed even when the field is empty, so it does not travel on to a
            // dialog's default button. Escape below is consumed likewise and closes the bar alone.
            if (!m_field->text().isEmpty()) {
                emit FindRequested(m_field->text(), key->modifiers().testFlag(Qt::ShiftModifier),
                                   true);
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
