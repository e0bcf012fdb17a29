// The converter window's commands that open the format dialogs.
#include "shell/ConverterFrame.h"

#include "shell/OutputFormatPanel.h"

#include "catalogue/VideoSettings.h"
#include "formatdialogs/FilterDialogForm.h"
#include "widgets/GradientPanel.h"

#include <QAction>

void TConverterFrame::ConfigureFormats(QWidget* parent) {
    if (!m_core || !m_core->Settings) {
        return;
    }
    TFilterDialogForm form(*m_core->Settings, m_dialogs, WizardOpener(-1),
                           parent != nullptr ? parent : window());
    form.Background().SetColors(QColor(ConverterColors::GradientEnd),
                                QColor(ConverterColors::GradientStart));
    if (RunDialog(form) == QDialog::Accepted) {
        m_panel->LoadListViewItems();
    }
}

std::function<bool(QWidget* parent)> TConverterFrame::WizardOpener(int /*action*/) {
    // The new format wizard opens from here once it exists.
    return {};
}
