#include "JobLogWindow.h"

#include "joblist/JobListModel.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"
#include "support/WholeFile.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"
#include "widgets/FindBar.h"
#include "widgets/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr QSize InitialSize(760, 480);

// Narrow and wide letters take the same room. Asked of the drawn letters: some fixed fonts do not
// say so of themselves.
bool IsFixedPitch(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("iiii")) ==
           metrics.horizontalAdvance(QStringLiteral("WWWW"));
}

} // namespace

TJobLogWindow::TJobLogWindow(const TJobListModel& jobs, TJobHandle job, TDialogs& dialogs,
                             QWidget* parent)
    : QDialog(parent), m_jobs(jobs), m_job(job), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("TJobLogWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(Pictures::ApplicationIcon());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(InitialSize);
    if (const TTreeViewRecord* record = jobs.Record(job)) {
        m_inputName = QFileInfo(record->Filename).fileName();
    }

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("memLog"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!IsFixedPitch(font)) {
        // A desktop without a fixed font of its own: the system's monospace one.
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
    }
    m_text->setFont(font);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    m_findBar = new TFindBar(this);
    m_findBar->hide();
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("btnSaveAs"));
    m_save->setAutoDefault(false);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_findBar);
    layout->addLayout(buttons);

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &TJobLogWindow::OpenFindBar);
    auto* findNext = new QShortcut(QKeySequence::FindNext, this);
    connect(findNext, &QShortcut::activated, this, [this] { OnFindRequested({}, false, true); });
    auto* findPrevious = new QShortcut(QKeySequence::FindPrevious, this);
    connect(findPrevious, &QShortcut::activated, this, [this] { OnFindRequested({}, true, true); });
    connect(m_findBar, &TFindBar::FindRequested, this, &TJobLogWindow::OnFindRequested);
    connect(m_findBar, &TFindBar::Closed, this, [this] { m_text->setFocus(); });
    connect(m_save, &QPushButton::clicked, this, &TJobLogWindow::SaveAs);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(RefreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TJobLogWindow::Refresh);
    connect(&jobs, &TJobListModel::JobLogChanged, this, [this](TJobHandle changed) {
        if (changed == m_job && !m_refreshTimer.isActive()) {
            m_refreshTimer.start();
        }
    });

    ApplyTexts(XMLLanguage());
    Refresh();
    // Opened at the end, where a failed job says why and a running one goes on.
    m_text->moveCursor(QTextCursor::End);
    m_text->setFocus();
}

void TJobLogWindow::ApplyTexts(const TXMLLanguage& language) {
    setWindowTitle(FormatText(language.Text(QStringLiteral("cSLogTitle")), {m_inputName}));
    m_text->setPlaceholderText(language.Text(QStringLiteral("cSLogEmpty")));
    m_save->setText(language.Text(QStringLiteral("cSbtnSaveAs")));
    m_close->setText(language.Text(QStringLiteral("cSbtnClose")));
    m_findBar->ApplyTexts(language);
}

void TJobLogWindow::Refresh() {
    m_refreshTimer.stop();
    const TJobLog* log = m_jobs.JobLog(m_job);
    if (log == nullptr) {
        return; // the row is gone: its last text stays
    }
    QString text = WithLineFeeds(log->Text());
    if (text == m_shown) {
        return;
    }
    QScrollBar* bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const int place = bar->value();
    if (text.startsWith(m_shown)) {
        // The usual case: more at the end. Added through a cursor of its own, so the reader's
        // cursor and selection stay where they are.
        QTextCursor end(m_text->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(m_shown.size()));
        m_refreshTimer.setInterval(RefreshDelayMs);
    } else {
        // Cut in the middle or begun again: shown anew. A log past its bound is cut again with
        // every addition; it is read less often then, so a long job does not keep the window
        // busy laying out its whole text.
        m_text->setPlainText(text);
        m_refreshTimer.setInterval(text.isEmpty() ? RefreshDelayMs : RewriteDelayMs);
    }
    m_shown = std::move(text);
    bar->setValue(atEnd ? bar->maximum() : place);
}

void TJobLogWindow::OpenFindBar() {
    // A selection of one line is what the reader wants to find, as in most programs.
    const QString selected = m_text->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) {
        m_findBar->Field()->setText(selected);
    }
    m_findBar->Open();
}

void TJobLogWindow::OnFindRequested(const QString& text, bool backward, bool again) {
    const QString wanted = text.isEmpty() ? m_findBar->Text() : text;
    if (wanted.isEmpty()) {
        OpenFindBar();
        return;
    }
    // Typing on, the place found so far is searched from its start, so it stays while it still
    // matches.
    Find(wanted, backward, !again);
}

bool TJobLogWindow::Find(const QString& text, bool backward, bool fromSelectionStart) {
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor from = m_text->textCursor();
    if (fromSelectionStart) {
        from.setPosition(from.selectionStart());
    }
    QTextCursor found = m_text->document()->find(text, from, flags);
    if (found.isNull()) {
        // Round the end: from the other end of the log.
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = m_text->document()->find(text, from, flags);
    }
    // Nothing found: the place found last stays selected.
    if (!found.isNull()) {
        m_text->setTextCursor(found);
        m_text->ensureCursorVisible();
    }
    m_findBar->SetFound(!found.isNull());
    return !found.isNull();
}

bool TJobLogWindow::SaveAs() {
    const QString suggested =
        QDir(DocumentsFolder())
            .filePath((m_inputName.isEmpty() ? QStringLiteral("job") : m_inputName) +
                      QStringLiteral(".log"));
    const QString filter = LangText("cSLogFiles") + QStringLiteral(" (*.log *.txt);;") +
                           LangText("cSAllFiles") + QStringLiteral(" (*)");
    const QString path = m_dialogs.SaveFile(this, LangText("cSSaveLogCaption"), suggested, filter,
                                            QStringLiteral("log"));
    if (path.isEmpty()) {
        return false;
    }
    // What the window shows, the log as it is now; a failed write leaves any old file whole.
    Refresh();
    if (const QString reason = ReplaceFileWhole(path, m_shown.toUtf8()); !reason.isEmpty()) {
        m_dialogs.Error(this, FormatText(LangText("cSCannotSave"), {path, reason}));
        return false;
    }
    return true;
}
