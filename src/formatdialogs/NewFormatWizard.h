#pragma once

#include "formatdialogs/BaseWizard.h"

#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class TCheckComboBox;
class TOutputFormat;
class TParam;
class TPictureEditor;
class TVideoFormat;
class TVideoSettings;
struct TCustomProfile;

// The wizard that creates and deletes the user's custom formats and profiles. It changes the
// catalogue and the user's document only on Finish, and ends with OK only when the change was
// saved and applied; a failure is shown and the wizard stays open on its last page.
class TNewFormatWizard : public TBaseWizard {
    Q_OBJECT
public:
    enum TAction {
        CreateFormat = 0,
        CreateProfile = 1,
        DeleteFormat = 2,
        DeleteProfile = 3,
    };

    // `action` presets an action (and leaves out the page that chooses one); -1 presets none.
    TNewFormatWizard(TVideoSettings& settings, TDialogs& dialogs, int action,
                     QWidget* parent = nullptr);
    ~TNewFormatWizard() override;

    // Chooses the action and leaves out the page that chooses one.
    void PresetAction(int action);
    int Action() const { return m_action; }

protected:
    void InitWizard() override;
    void ApplyTexts() override;
    bool CanGoNext(int index) const override;
    bool DoFinish() override;
    void Next() override;

private:
    // One row of the two option tables: an option of the chosen container.
    struct TValuesRow {
        const TParam* Param = nullptr;
        TCheckComboBox* Values = nullptr;
        std::vector<int> Order; // the option's item index of each entry of the editor
    };
    struct TDefaultRow {
        const TParam* Param = nullptr;
        QComboBox* Default = nullptr;
    };

    void BuildActionPage();
    void BuildSelectFormatPage();
    void BuildGeneralPage();
    void BuildProfilePage();
    void BuildOptionPages();

    void SetAction(int action);
    void OnPageShown(int index);
    void FillSelectFormat();
    void FormatChosen();
    void OutputFormatChosen();
    void FillAvailableOptions();
    void FillDefaultOptions();
    void FillSummary();
    // The checked entries of the option list, in list order.
    std::vector<const TParam*> CheckedOptions() const;

    TVideoFormat* ChosenFormat() const;
    const TOutputFormat* ChosenContainer() const;
    TCustomProfile Request() const;
    bool WarnAboutName(int problem);

    TVideoSettings& m_settings;
    int m_action = CreateFormat;

    QWidget* m_tsSelectAction = nullptr;
    QGroupBox* m_rgAction = nullptr;
    QButtonGroup* m_actions = nullptr;
    QWidget* m_tsSelectFormat = nullptr;
    QLabel* m_lSelectFormat = nullptr;
    QComboBox* m_cbFormatName = nullptr;
    QLabel* m_lSelectProfile = nullptr;
    QComboBox* m_cbProfileName = nullptr;
    QWidget* m_tsGeneralData = nullptr;
    QLabel* m_lFormatName = nullptr;
    QLineEdit* m_edFormatName = nullptr;
    QLabel* m_lFormatDesc = nullptr;
    QPlainTextEdit* m_memDesc = nullptr;
    QLabel* m_lImage = nullptr;
    TPictureEditor* m_imgFormat = nullptr;
    QWidget* m_tsProfile = nullptr;
    QLabel* m_lProfileName = nullptr;
    QLineEdit* m_edtProfileName = nullptr;
    QLabel* m_lOutputFormat = nullptr;
    QComboBox* m_cbOutputFormat = nullptr;
    QLabel* m_lAvailOptions = nullptr;
    QListWidget* m_clbAvailOptions = nullptr;
    QWidget* m_tsAvailableOptions = nullptr;
    QTreeWidget* m_TLAvailOptions = nullptr;
    QWidget* m_tsDefaultOptions = nullptr;
    QTreeWidget* m_TLDefaultOptions = nullptr;

    std::vector<TVideoFormat*> m_formatChoices; // item data of cbFormatName: an index into it
    std::vector<TValuesRow> m_valuesRows;
    std::vector<TDefaultRow> m_defaultRows;
};
