#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class TGradientPanel;

// The page of the options dialog: a title with a tip above the language list, the encoder
// priority, the most conversions at once, whether the job list is remembered, whether added
// folders keep their structure, whether streams that fit are copied, and the buttons to the format
// dialogs. A choice takes effect as soon as it is made, but the check boxes only with Save; Save
// stores the values in force and the check boxes.
class TOptionsFrame : public QWidget {
    Q_OBJECT
public:
    explicit TOptionsFrame(QWidget* parent = nullptr);

    // The page's texts in the current language; the window's caption too. The priority list is
    // refilled, its selection kept.
    void ApplyTexts();
    // The texts, the languages there are with the current one selected, the priority and the
    // number of conversions in force, the stored remembering of the job list. Changes nothing.
    void Fill();
    // Stores the language, the priority and the number of conversions in force, and the check
    // boxes.
    void Save();

    QComboBox* LanguageList() const { return m_cbLang; }
    QComboBox* PriorityList() const { return m_cbConverterPriority; }
    QSpinBox* ThreadsEdit() const { return m_seConverterThreads; }
    QCheckBox* RememberJobListBox() const { return m_cbRememberJobList; }
    QCheckBox* KeepFoldersBox() const { return m_chKeepFolders; }
    QCheckBox* CopyStreamsBox() const { return m_cbCopyStreams; }
    QPushButton* FilterButton() const { return m_btnFilter; }
    QPushButton* ManageCustomFormatsButton() const { return m_btnManageCustomFormats; }
    TGradientPanel* TitlePanel() const { return m_pTitle; }
    // The panel under the title; its colours are the caller's to set.
    TGradientPanel* GradientPanel() const { return m_pnlTopGrad; }
    // The row at the bottom right of the page where the window puts its buttons.
    QHBoxLayout* ButtonRow() const { return m_buttonRow; }

private:
    void FillLanguages();
    void SelectCurrentLanguage();
    void LanguageChosen(int index);

    TGradientPanel* m_pTitle = nullptr;
    QLabel* m_lTitleTip = nullptr;
    QLabel* m_label1 = nullptr;
    TGradientPanel* m_pnlTopGrad = nullptr;
    QLabel* m_lLang = nullptr;
    QComboBox* m_cbLang = nullptr;
    QLabel* m_lConvPri = nullptr;
    QComboBox* m_cbConverterPriority = nullptr;
    QLabel* m_lConverterThreads = nullptr;
    QSpinBox* m_seConverterThreads = nullptr;
    QCheckBox* m_cbRememberJobList = nullptr;
    QCheckBox* m_chKeepFolders = nullptr;
    QCheckBox* m_cbCopyStreams = nullptr;
    QPushButton* m_btnFilter = nullptr;
    QPushButton* m_btnManageCustomFormats = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
};
