#pragma once

#include "joblist/TreeViewRecord.h"

#include <QDialog>
#include <QString>
#include <QTimer>

class QPlainTextEdit;
class QPushButton;
class TDialogs;
class TFindBar;
class TJobListModel;
class TXMLLanguage;

// The log of one job: the commands and the encoder's output, read-only and selectable, in a
// fixed-pitch font. While the job runs the window follows its log; the reader's selection is kept,
// and so is the place scrolled to unless it was the end. Ctrl+F opens a find bar, "Save as..."
// writes the log to a file chosen in the program's save dialog. Not modal: the caller shows it and
// it deletes itself when closed. A job whose row is removed keeps the text last shown.
class TJobLogWindow : public QDialog {
    Q_OBJECT
public:
    TJobLogWindow(const TJobListModel& jobs, TJobHandle job, TDialogs& dialogs,
                  QWidget* parent = nullptr);

    TJobHandle Job() const { return m_job; }

    void ApplyTexts(const TXMLLanguage& language);

    // Reads the log again now instead of at the next pause in its growth.
    void Refresh();
    // Finds the text after the selection (before it when backward; from the selection's start
    // when asked), from the other end when nothing follows, and selects it; false, and the note
    // in the find bar, when the log holds it nowhere.
    bool Find(const QString& text, bool backward, bool fromSelectionStart = false);
    // Asks for a file and writes the log to it; false when cancelled or refused (an error says
    // why, and nothing was written).
    bool SaveAs();

    QPlainTextEdit* TextView() const { return m_text; }
    TFindBar* FindBar() const { return m_findBar; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* CloseButton() const { return m_close; }

    // How long the window waits after a change of the log before it reads it: a job writing fast
    // costs a few reads a second.
    static constexpr int RefreshDelayMs = 200;
    // The same after the text had to be shown anew rather than added to (a log past its bound).
    static constexpr int RewriteDelayMs = 2000;

private:
    void OpenFindBar();
    void OnFindRequested(const QString& text, bool backward, bool again);

    const TJobListModel& m_jobs;
    const TJobHandle m_job;
    TDialogs& m_dialogs;
    QPlainTextEdit* m_text = nullptr;
    TFindBar* m_findBar = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QTimer m_refreshTimer;
    // The text shown, as it was read (line ends made line feeds).
    QString m_shown;
    // The input file's name, in the title and in the name offered for the saved file.
    QString m_inputName;
};
