#pragma once

#include "joblist/Scheduler.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TDialogs;
class TDropDownField;
class TFormatListModel;
class TFormatListView;
class TOptionTreeModel;
class TOptionsTreeView;
class TVideoSettings;

// The output format panel under the job list: the output folder, the list of output formats, the
// profiles of the chosen format and the summary of its option values, whose drop-down is the
// options tree. The values live in the catalogue; the panel shows and changes them.
class TOutputFormatPanel : public QWidget {
    Q_OBJECT
public:
    TOutputFormatPanel(TDialogs& dialogs, QWidget* parent = nullptr);
    ~TOutputFormatPanel() override;
    TOutputFormatPanel(const TOutputFormatPanel&) = delete;
    TOutputFormatPanel& operator=(const TOutputFormatPanel&) = delete;

    // The catalogue shown. Every list, combo and tree entry pointing into the previous one is
    // dropped first; null leaves the panel empty.
    void SetCatalogue(TVideoSettings* settings);

    // Fills the format list from the catalogue; the current item becomes the one of the format in
    // use, or else the one named by the stored selected format. The profiles and the options
    // tree stay as they are.
    void LoadListViewItems();
    // The reaction to a format item becoming selected: nothing when it is the current item;
    // otherwise it becomes the format in use, its profiles and options are shown and it is
    // scrolled to the middle of the list.
    void SelectFormat(int row);
    // Fills the profile combo for the format in use and selects its profile, which shows that
    // profile's options.
    void FillProfileCombo();
    // The first activation: the current item (or the first one) becomes the format in use.
    void SelectStartFormat();
    // After the options dialog: the item with the caption (ignoring case), or the first one, is
    // selected afresh.
    void SelectFormatAgain(const QString& caption);
    // Selects the row and centres it in the list.
    void ScrollFormatIntoView(int row);

    // The format list menu's commands.
    void ResetFormatToDefault();
    void RemoveFormat();

    // The caption of the list's selected item, empty when none is selected.
    QString SelectedCaption() const;
    int ListedFormats() const;
    // The current format item's row; -1 when there is none.
    int CurrentRow() const;

    // The folder as shown and the folder jobs write into.
    QString OutputFolderText() const;
    QString OutputFolder() const;
    void SetOutputFolder(const QString& folder);
    void ChooseOutputFolder();

    // What a job started now gets: the output folder, the extension, the option pairs and the
    // size to fill.
    std::optional<TConversionSetup> ConversionSetup() const;

    // The stored output folder, and the panel's part of the window's settings at close: the
    // selected format, the option values of every format and the output folder.
    void LoadSettings();
    void SaveSettings() const;

    // Closes the options drop-down and any popup of its editors (before a run disables the
    // panel, so the values cannot change during the run).
    void ClosePopups();
    void ApplyTexts();

    TFormatListView& FormatList() const { return *m_formatList; }
    QComboBox& Profiles() const { return *m_profiles; }
    TDropDownField& AdvancedSettings() const { return *m_advanced; }
    TOptionsTreeView& OptionsTree() const { return *m_tree; }
    TOptionTreeModel& Options() const { return *m_options; }
    QLineEdit& OutputFolderField() const { return *m_folder; }
    QComboBox& FitInto() const { return *m_fitInto; }
    // The size the outputs are to fill, in bytes; 0 for none. A text in the box that is no size
    // leaves the size taken before.
    int64_t TargetBytes() const { return m_targetBytes; }

signals:
    // The format list menu is wanted at the global position.
    void FormatMenuRequested(const QPoint& globalPos);
    // The number of listed formats or the selection changed.
    void FormatsChanged();
    // What a job started now would get may have changed: the format, the profile, an option
    // value or the copy setting shown in the summary.
    void SetupChanged();

private:
    void BuildControls();
    void OnProfileChanged(int index);
    void LoadAdvancedOptions();
    void UpdateAdvancedSettingsText();
    void ClearFormatViews();
    void BuildFitInto();
    // Takes the text of the "Fit into" box when it is a size (or none), and shows it as wrong
    // otherwise.
    void TakeFitInto(const QString& text);

    TDialogs& m_dialogs;
    TVideoSettings* m_settings = nullptr;
    TFormatListModel* m_formats = nullptr;
    TOptionTreeModel* m_options = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLineEdit* m_folder = nullptr;
    QToolButton* m_folderButton = nullptr;
    QLabel* m_formatLabel = nullptr;
    TFormatListView* m_formatList = nullptr;
    QLabel* m_profileLabel = nullptr;
    QComboBox* m_profiles = nullptr;
    QLabel* m_advancedLabel = nullptr;
    TDropDownField* m_advanced = nullptr;
    TOptionsTreeView* m_tree = nullptr;
    QLabel* m_fitLabel = nullptr;
    QComboBox* m_fitInto = nullptr;
    // The size taken from the box, and its text as taken (empty for none).
    int64_t m_targetBytes = 0;
    QString m_targetText;
    // The current format item, kept by caption: the list is rebuilt under it.
    QString m_currentCaption;
    bool m_hasCurrent = false;
};
