#pragma once
// Drives the new format wizard through its pages as a user does, for the tests that open it.

#include "formatdialogs/NewFormatWizard.h"
#include "widgets/CheckComboBox.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace wizarddriver {

inline void Next(TNewFormatWizard& wizard) {
    wizard.UpdateActions();
    ASSERT_TRUE(wizard.NextAction()->isEnabled())
        << wizard.Page(wizard.CurrentPage())->objectName().toStdString();
    wizard.NextAction()->trigger();
    QCoreApplication::processEvents();
}

inline QString PageName(const TNewFormatWizard& wizard) {
    return wizard.Page(wizard.CurrentPage())->objectName();
}

template <typename T> T* Child(const TNewFormatWizard& wizard, const char* name) {
    T* child = wizard.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

inline void ChooseFormat(const TNewFormatWizard& wizard, const QString& text) {
    auto* combo = Child<QComboBox>(wizard, "cbFormatName");
    combo->setCurrentIndex(combo->findText(text));
    ASSERT_GE(combo->currentIndex(), 0) << text.toStdString();
}

// Goes from the profile page to the finish page: the options whose text holds `drop` are
// unchecked, the first value (in the editor's sorted order) of the row `dropRow` is left out,
// and each default is the first value offered.
inline void FillProfile(TNewFormatWizard& wizard, const QString& profile, const QString& drop,
                        int dropRow = -1) {
    ASSERT_EQ(PageName(wizard), "tsProfile");
    Child<QLineEdit>(wizard, "edtProfileName")->setText(profile);
    auto* options = Child<QListWidget>(wizard, "clbAvailOptions");
    for (int i = 0; i < options->count(); ++i) {
        if (!drop.isEmpty() && options->item(i)->text().contains(drop)) {
            options->item(i)->setCheckState(Qt::Unchecked);
        }
    }
    Next(wizard);
    ASSERT_EQ(PageName(wizard), "tsAvailableOptions");
    auto* values = Child<QTreeWidget>(wizard, "TLAvailOptions");
    for (int row = 0; row < values->topLevelItemCount(); ++row) {
        auto* editor =
            qobject_cast<TCheckComboBox*>(values->itemWidget(values->topLevelItem(row), 1));
        ASSERT_NE(editor, nullptr);
        if (row == dropRow) {
            editor->SetChecked(0, false);
        }
    }
    Next(wizard);
    ASSERT_EQ(PageName(wizard), "tsDefaultOptions");
    auto* defaults = Child<QTreeWidget>(wizard, "TLDefaultOptions");
    for (int row = 0; row < defaults->topLevelItemCount(); ++row) {
        wizard.UpdateActions();
        EXPECT_FALSE(wizard.NextAction()->isEnabled()); // a default is still missing
        auto* editor =
            qobject_cast<QComboBox*>(defaults->itemWidget(defaults->topLevelItem(row), 1));
        ASSERT_NE(editor, nullptr);
        editor->setCurrentIndex(0);
    }
    Next(wizard);
    ASSERT_EQ(PageName(wizard), "tsFinish");
}

// Finishes the wizard; whether it ended with OK.
inline bool Finish(TNewFormatWizard& wizard) {
    wizard.UpdateActions();
    EXPECT_TRUE(wizard.FinishAction()->isEnabled());
    wizard.FinishAction()->trigger();
    return wizard.result() == QDialog::Accepted && !wizard.isVisible();
}

} // namespace wizarddriver
