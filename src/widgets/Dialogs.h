#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <map>

class QWidget;

// Every message box of the program goes through one object of this class, handed to the windows
// that ask or tell something, so tests answer the boxes without a real one. Each box is logged
// ("MessageDlg - " and its text) before it shows.
class TDialogs {
public:
    TDialogs() = default;
    virtual ~TDialogs() = default;
    TDialogs(const TDialogs&) = delete;
    TDialogs& operator=(const TDialogs&) = delete;

    // Shows a message box of the kind with the buttons; the button pressed.
    QMessageBox::StandardButton
    LogMessageDlg(QWidget* parent, QMessageBox::Icon type, const QString& text,
                  QMessageBox::StandardButtons buttons,
                  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // A question with Yes and No; true for Yes.
    bool Ask(QWidget* parent, const QString& question);
    void Warn(QWidget* parent, const QString& text);
    void Info(QWidget* parent, const QString& text);
    void Error(QWidget* parent, const QString& text);
    // Shows a message with an OK button without waiting for it: every window stays usable while
    // it is open, and remote commands go on. A message shown with a non-empty key replaces the
    // one of the same key that is still open, so repeated messages do not pile up.
    void Notify(QWidget* parent, QMessageBox::Icon type, const QString& text,
                const QString& key = {});
    // Closes the question that is open as No would; nothing when no question is open.
    virtual void CloseQuestion();

    // File dialogs: the chosen files, or nothing when cancelled. `filter` is in Qt's form
    // ("Description (*.a *.b);;...").
    virtual QStringList OpenFiles(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter);
    virtual QString OpenFile(QWidget* parent, const QString& caption, const QString& folder,
                             const QString& filter);
    virtual QString SaveFile(QWidget* parent, const QString& caption, const QString& folder,
                             const QString& filter, const QString& defaultSuffix);
    // The folder picker: the chosen folder, or empty text when cancelled.
    virtual QString SelectFolder(QWidget* parent, const QString& prompt, const QString& folder);

protected:
    // Shows the box modally and returns the button pressed (Escape or the close box give the
    // escape button: No, Cancel or OK).
    virtual QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon type,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton);
    // Shows the message of Notify and returns at once.
    virtual void ShowWithoutWaiting(QWidget* parent, QMessageBox::Icon type, const QString& text,
                                    const QString& key);

private:
    // The question Show waits for, while it is open.
    QPointer<QMessageBox> m_question;
    // The messages of Notify still open, by their key.
    std::map<QString, QPointer<QMessageBox>> m_notices;
};
