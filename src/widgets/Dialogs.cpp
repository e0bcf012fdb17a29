/*
 * Puts up message boxes and file dialogs for the rest of the program. Blocking messages pass
 * through LogMessageDlg to Show and return the button pressed, while Notify returns at once and
 * leaves its box open. Two pieces of state link the calls: m_question holds the question being
 * waited on, so that CloseQuestion can answer it from elsewhere, and m_notices holds the open
 * notice of each key, so that a newer one replaces it.
 */
#include "Dialogs.h"

#include "support/DebugLog.h"

#include <QFileDialog>
#include <QGuiApplication>

QMessageBox::StandardButton TDialogs::LogMessageDlg(QWidget* parent, QMessageBox::Icon type,
                                                    const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
    // Logged before the box opens, so the text is in the log while the user is still deciding.
    Log(QStringLiteral("MessageDlg - ") + text);
    return Show(parent, type, text, buttons, defaultButton);
}

// Anything but Yes counts as no: the No button, Escape, which Qt maps to No here, and
// CloseQuestion.
bool TDialogs::Ask(QWidget* parent, const QString& question) {
    return LogMessageDlg(parent, QMessageBox::Question, question,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

// Returns when the user has closed the box; with OK as the one button the answer says nothing and
// is dropped.
void TDialogs::Warn(QWidget* parent, const QString& text) {
    LogMessageDlg(parent, QMessageBox::Warning, text, QMessageBox::Ok);
}

void TDialogs::Info(QWidget* parent, const QString& text) {
    LogMessageDlg(parent, QMessageBox::Information, text, QMessageBox::Ok);
}

void TDialogs::Error(QWidget* parent, const QString& text) {
    LogMessageDlg(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

void TDialogs::Notify(QWidget* parent, QMessageBox::Icon type, const QString& text,
                      const QString& key) {
    Log(QStringLiteral("MessageDlg - ") + text);
    ShowWithoutWaiting(parent, type, text, key);
}

QMessageBox::StandardButton TDialogs::Show(QWidget* parent, QMessageBox::Icon type,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
    QMessageBox box(type, QGuiApplication::applicationDisplayName(), text, buttons, parent);
    // NoButton leaves the choice of default button to Qt.
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    // A question asked inside another one's wait is the open one until it is answered.
    const QPointer<QMessageBox> outer = m_question;
    // Other kinds of message leave m_question alone, so a warning shown during a question does not
    // hide that question from CloseQuestion.
    if (type == QMessageBox::Question) {
        m_question = &box;
    }
    const auto button = static_cast<QMessageBox::StandardButton>(box.exec());
    // If question B opens while A waits, this makes A current again when B is answered. It also
    // stops m_question from pointing at the local box, which ends with this call.
    m_question = outer;
    return button;
}

// Ends the wait in Show with the answer No, even if the box offered no such button. With nested
// questions it closes the innermost; without one it does nothing.
void TDialogs::CloseQuestion() {
    if (m_question) {
        m_question->done(QMessageBox::No);
    }
}

void TDialogs::ShowWithoutWaiting(QWidget* parent, QMessageBox::Icon type, const QString& text,
                                  const QString& key) {
    if (!key.isEmpty()) {
        // An entry remains when the user closes its box, so the pointer is tested before closing.
        // Erasing it makes room for the new box stored below.
        if (const auto open = m_notices.find(key); open != m_notices.end()) {
            if (open->second) {
                open->second->close();
            }
            m_notices.erase(open);
        }
    }
    // Created on the heap because it outlives this call; the delete-on-close attribute frees it
    // when the user dismisses it.
    auto* box = new QMessageBox(type, QGuiApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Must be set before show(), since changing the modality of a visible window has no effect.
    box->setWindowModality(Qt::NonModal);
    box->show();
    // Notices without a key are not remembered, so several can be open side by side.
    if (!key.isEmpty()) {
        m_notices[key] = box;
    }
}

namespace {

// A file dialog of the kind, starting in the folder with the filter's first entry chosen.
QStringList RunFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter, QFileDialog::FileMode mode,
                          const QString& defaultSuffix = {}) {
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(mode);
    // AnyFile marks the save case, where the name need not exist yet; the other modes keep the
    // dialog's default of opening. The suffix is added to a name typed without one: "report" with
    // "txt" gives "report.txt".
    if (mode == QFileDialog::AnyFile) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
    }
    dialog.setSizeGripEnabled(true);
    // Cancelling gives an empty list, which OpenFile and SaveFile turn into an empty string.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

} // namespace

QStringList TDialogs::OpenFiles(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter) {
    return RunFileDialog(parent, caption, folder, filter, QFileDialog::ExistingFiles);
}

QString TDialogs::OpenFile(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filter) {
    const QStringList files =
        RunFileDialog(parent, caption, folder, filter, QFileDialog::ExistingFile);
    return files.isEmpty() ? QString() : files.first();
}

QString TDialogs::SaveFile(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filter, const QString& defaultSuffix) {
    const QStringList files =
        RunFileDialog(parent, caption, folder, filter, QFileDialog::AnyFile, defaultSuffix);
    return files.isEmpty() ? QString() : files.first();
}

// Sets up its own dialog because a folder choice takes no name filter. Cancelling gives an empty
// string.
QString TDialogs::SelectFolder(QWidget* parent, const QString& prompt, const QString& folder) {
    QFileDialog dialog(parent, prompt, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    // Unlike first(), value(0) gives an empty string if the list is empty.
    return dialog.selectedFiles().value(0);
}
