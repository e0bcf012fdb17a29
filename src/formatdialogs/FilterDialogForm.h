#pragma once

#include "formatdialogs/DialogForm.h"

#include <QList>
#include <QPair>
#include <functional>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class TDialogs;
class TVideoFormat;
class TVideoSettings;

// Chooses which formats the output format list shows: every format of the catalogue, grouped by
// category, with a check box for its Selected flag. The marks change nothing until OK, which
// refuses to leave no format marked and then writes every format's Selected flag; Cancel, Escape
// and the close box leave all flags as they were.
//
// The configure button opens the new format wizard through the function the caller gives (none:
// the button is disabled). The wizard may add and delete formats, so the list is read again from
// the catalogue after it, keeping the marks the user set on the formats that are still there.
class TFilterDialogForm : public TDialogForm {
    Q_OBJECT
public:
    // The size the window opens at, when its contents need no more; the user may resize it.
    static constexpr int ClientWidth = 314;
    static constexpr int ClientHeight = 402;
    // The side of the format pictures in the list.
    static constexpr int PictureSide = 24;

    // Opens the new format wizard over the given window; true when it ended with OK.
    using TConfigure = std::function<bool(QWidget* parent)>;

    TFilterDialogForm(TVideoSettings& settings, TDialogs& dialogs, TConfigure configure = {},
                      QWidget* parent = nullptr);

    QTreeWidget& Tree() const { return *m_tree; }
    QPushButton& ConfigureButton() const { return *m_configureButton; }

    void ApplyTexts() override;

    // Applies the marks and closes with OK, unless no format is marked.
    void accept() override;

private:
    void FillList();
    void Configure();
    // Sets or clears the check box of each format row, or only of the selected ones.
    void Mark(bool checked, bool selectedOnly);
    // Every format row with its format.
    QList<QPair<QTreeWidgetItem*, TVideoFormat*>> FormatRows() const;

    TVideoSettings& m_settings;
    TDialogs& m_dialogs;
    TConfigure m_configure;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_configureButton = nullptr;
    // The least size of a button, whatever its text.
    QSize m_buttonLeast;
    QAction* m_markSelected = nullptr;
    QAction* m_unmarkSelected = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_deselectAll = nullptr;
    QAction* m_markAll = nullptr;
    QAction* m_unmarkAll = nullptr;
};
