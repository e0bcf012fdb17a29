// The converter window's commands that open the format dialogs.
#include "shell/ConverterFrame.h"

#include "shell/OutputFormatPanel.h"

#include "catalogue/VideoSettings.h"
#include "formatdialogs/FilterDialogForm.h"
#include "formatdialogs/NewFormatWizard.h"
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

std::function<bool(QWidget* parent)> TConverterFrame::WizardOpener(int action) {
    return [this, action](QWidget* parent) {
        if (!m_core || !m_core->Settings) {
            return false;
        }
        TVideoSettings& settings = *m_core->Settings;
        QString remembered = m_panel->SelectedCaption();
        if (remembered.isEmpty() && settings.CurrentFormat != nullptr) {
            remembered = settings.CurrentFormat->Name;
        }
        TNewFormatWizard wizard(settings, m_dialogs, action, parent != nullptr ? parent : window());
        if (RunDialog(wizard) != QDialog::Accepted) {
            return false;
        }
        // Formats and profiles may be gone: nothing of the panel may point at them when it
        // paints next. The list is built again and the format chosen afresh.
        m_panel->SetCatalogue(&settings);
        m_panel->LoadListViewItems();
        m_panel->SelectFormatAgain(remembered);
        ScheduleUpdateActions();
        return true;
    };
}
