/*
 * Drives a wizard frame through its actions and checks which page, buttons and questions follow.
 * The test wizard adds four plain pages, so the welcome page is 0, its own pages are 1 to 4 and
 * the finish page is 5. The fixture triggers the actions, while scripted dialogs give the answers
 * a user would and record what was asked.
 */
#include "formatdialogs/BaseWizard.h"

#include "ScriptedDialogs.h"

#include "support/XmlLanguage.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A frame with four pages of its own between the welcome and the finish page.
class TTestWizard : public TBaseWizard {
public:
    // Called here and not in the base constructor, where the InitWizard below could not be reached
    // yet by a virtual call.
    explicit TTestWizard(TDialogs& dialogs) : TBaseWizard(dialogs) { CreateWizard(); }

    // The index counts the welcome page, so 2 is the page labelled "page 2".
    void Disable(int index) { SetPageEnabled(Page(index), false); }
    // Counts refused attempts too.
    int finishes = 0;
    bool finishOk = true;

protected:
    void InitWizard() override {
        for (int i = 1; i <= 4; ++i) {
            auto* page = new QLabel(QStringLiteral("page %1").arg(i));
            AddPage(page);
        }
    }
    bool DoFinish() override {
        ++finishes;
        return finishOk;
    }
};

class BaseWizardTest : public ::testing::Test {
protected:
    // The tests compare English captions and questions, so the language is loaded before a wizard
    // is built.
    static void SetUpTestSuite() { ASSERT_TRUE(XMLLanguage().LoadLanguage("English")); }

    // The enabled state is refreshed first because it depends on the page. Triggering a disabled
    // action does nothing, so without the assertion a test would go on from the wrong page.
    void Press(QAction* action) {
        wizard_.UpdateActions();
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }

    // Declared before the wizard, which takes a reference to it, and so destroyed after it.
    TScriptedDialogs dialogs_;
    TTestWizard wizard_{dialogs_};
};

TEST_F(BaseWizardTest, CommandsFollowThePage) {
    EXPECT_EQ(wizard_.PageCount(), 6);
    EXPECT_EQ(wizard_.CurrentPage(), 0);
    EXPECT_EQ(wizard_.findChild<QPushButton*>("bNext")->text(), "&Next");
    wizard_.UpdateActions();
    EXPECT_FALSE(wizard_.BackAction()->isEnabled());
    EXPECT_FALSE(wizard_.FinishAction()->isEnabled());
    EXPECT_TRUE(wizard_.NextAction()->isEnabled());
    for (int i = 0; i < 5; ++i) {
        Press(wizard_.NextAction());
    }
    EXPECT_EQ(wizard_.Page(wizard_.CurrentPage())->objectName(), "tsFinish");
    wizard_.UpdateActions();
    EXPECT_FALSE(wizard_.NextAction()->isEnabled());
    EXPECT_TRUE(wizard_.FinishAction()->isEnabled());
    EXPECT_TRUE(wizard_.findChild<QPushButton*>("bFinish")->isDefault());
}

TEST_F(BaseWizardTest, DisabledPagesAreSkippedBothWays) {
    wizard_.Disable(2);
    wizard_.Disable(3);
    // From 0 to 1, then past 2 and 3 to 4; Back makes the same jump from 4 to 1.
    Press(wizard_.NextAction());
    EXPECT_EQ(wizard_.CurrentPage(), 1);
    Press(wizard_.NextAction());
    EXPECT_EQ(wizard_.CurrentPage(), 4);
    Press(wizard_.BackAction());
    EXPECT_EQ(wizard_.CurrentPage(), 1);
}

TEST_F(BaseWizardTest, CancelAsksOnLaterPagesAndNoKeepsTheWindow) {
    wizard_.show();
    Press(wizard_.CancelAction()); // the first page closes at once
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    EXPECT_EQ(wizard_.result(), QDialog::Rejected);
    EXPECT_FALSE(wizard_.isVisible());

    wizard_.show();
    Press(wizard_.NextAction());
    Press(wizard_.NextAction());
    // The answer is queued before the action, because the question is asked while the action runs.
    dialogs_.Answer(QMessageBox::No);
    Press(wizard_.CancelAction());
    ASSERT_EQ(dialogs_.Texts(), QStringList{"Are you sure you want to close this wizard?"});
    EXPECT_TRUE(wizard_.isVisible());
    EXPECT_EQ(wizard_.CurrentPage(), 2);
    // The close box asks the same.
    dialogs_.Answer(QMessageBox::No);
    wizard_.close();
    EXPECT_TRUE(wizard_.isVisible());
    dialogs_.Answer(QMessageBox::Yes);
    wizard_.close();
    EXPECT_FALSE(wizard_.isVisible());
    // Two refusals and one consent; the cancel on the first page added none.
    EXPECT_EQ(dialogs_.Boxes().size(), 3);
}

TEST_F(BaseWizardTest, FinishAsksNothingAndClosesOnlyWhenTheWorkSucceeded) {
    wizard_.show();
    for (int i = 0; i < 5; ++i) {
        Press(wizard_.NextAction());
    }
    // A failed finish must leave the wizard usable, so the second attempt succeeds and the count
    // reaches 2.
    wizard_.finishOk = false;
    Press(wizard_.FinishAction());
    EXPECT_TRUE(wizard_.isVisible());
    wizard_.finishOk = true;
    Press(wizard_.FinishAction());
    EXPECT_FALSE(wizard_.isVisible());
    EXPECT_EQ(wizard_.result(), QDialog::Accepted);
    EXPECT_EQ(wizard_.finishes, 2);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
}

} // namespace
