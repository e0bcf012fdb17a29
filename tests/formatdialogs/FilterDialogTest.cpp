/*
 * Checks a dialog where the user marks which formats of the catalogue are selected. The dialog
 * builds its tree from the Selected flags, lets marks change in the tree alone and writes them
 * back on OK. The tests therefore look at two sides: Rows turns the tree into text and Flags reads
 * the catalogue. Message boxes go to scripted dialogs, which record them. Some tests also pass in
 * a function that stands for the wizard behind the Configure button.
 */
#include "formatdialogs/FilterDialogForm.h"

#include "ScriptedDialogs.h"

#include "catalogue/VideoSettings.h"
#include "support/XmlLanguage.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

class FilterDialogTest : public ::testing::Test {
protected:
    // The flags start as true, false, true, true, true, in the order the formats are added. That
    // order differs from the sorted one of the tree, so expected flags and expected rows list the
    // formats differently.
    void SetUp() override {
        ASSERT_TRUE(XMLLanguage().LoadLanguage(QStringLiteral("English")));
        // Twice as wide as high, so that fitting it into a square icon leaves empty bands to
        // check.
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        AddFormat("MP4", "format", "", true);
        AddFormat("avi", "format", "", false);
        AddFormat("WMV", "format", "", true);
        AddFormat("iPod", "apple", "Apple", true, picture);
        AddFormat("Clip", "custom", "", true);
    }

    // The catalogue takes over the format; the returned pointer is valid only as long as the
    // format stays in it.
    TVideoFormat* AddFormat(const QString& name, const QString& category, const QString& brand,
                            bool selected, const QImage& picture = {}) {
        auto format = std::make_unique<TVideoFormat>();
        format->Name = name;
        format->Category = category;
        format->Brand = brand;
        format->Selected = selected;
        format->Picture = picture;
        return settings_.Formats.Add(std::move(format));
    }

    // The list as "caption: text+ text- ..." per category, joined by " | "; + for a marked
    // format.
    static std::string Rows(const QTreeWidget& tree) {
        // For example, an unmarked avi and a marked MP4 under "Video / audio" give "Video / audio:
        // avi- MP4+". A half-checked row would count as unmarked.
        QStringList lines;
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            const QTreeWidgetItem* category = tree.topLevelItem(top);
            QString line = category->text(0) + ":";
            for (int child = 0; child < category->childCount(); ++child) {
                const QTreeWidgetItem* item = category->child(child);
                line += " " + item->text(0) + (item->checkState(0) == Qt::Checked ? "+" : "-");
            }
            lines << line;
        }
        return lines.join(" | ").toStdString();
    }

    // Searches the child rows too and compares the whole text, so the iPod row would be found as
    // "Apple iPod". The result is null when no row or more than one matches; callers use it
    // unchecked and must pass a text that occurs once.
    static QTreeWidgetItem* Row(const QTreeWidget& tree, const QString& text) {
        const QList<QTreeWidgetItem*> found =
            tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 ? found.first() : nullptr;
    }

    // Finds the action by its object name, so no menu has to be opened. A failed assertion leaves
    // this helper only, and the test goes on.
    static void Trigger(TFilterDialogForm& dialog, const char* action) {
        auto* item = dialog.findChild<QAction*>(action);
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }

    // The Selected flag of each format, in catalogue order.
    QList<bool> Flags() const {
        QList<bool> flags;
        for (const TVideoFormat& format : settings_.Formats) {
            flags << format.Selected;
        }
        return flags;
    }

    TVideoSettings settings_;
    TScriptedDialogs dialogs_;
};

TEST_F(FilterDialogTest, FormatsAreGroupedByCategoryAndSortedWithTheirMarks) {
    TFilterDialogForm dialog(settings_, dialogs_);
    const QTreeWidget& tree = dialog.Tree();
    // Categories sort by caption, formats by their text ignoring case; empty categories are left
    // out.
    EXPECT_EQ(
        Rows(tree),
        "Apple products: Apple iPod+ | Custom formats: Clip+ | Video / audio: avi- MP4+ WMV+");
    EXPECT_EQ(dialog.windowTitle(), "Select formats");
    EXPECT_EQ(dialog.ConfigureButton().text(), "Configure");
    EXPECT_EQ(dialog.findChild<QAction*>("miUnmarkall")->text(), "Unmark all");

    const QTreeWidgetItem* apple = tree.topLevelItem(0);
    EXPECT_TRUE(apple->isExpanded());
    EXPECT_TRUE(apple->font(0).bold());
    // A category row is a heading and has no mark of its own.
    EXPECT_FALSE(apple->flags().testFlag(Qt::ItemIsUserCheckable));
    // The format's picture, scaled to the row.
    const QImage picture = apple->child(0)->icon(0).pixmap(24, 24).toImage();
    EXPECT_EQ(picture.size(), QSize(24, 24));
    // The 40 x 20 picture keeps its proportions and becomes 24 x 12, centred in 24 x 24. It covers
    // rows 6 to 17, so the middle is red and row 2 is transparent.
    EXPECT_EQ(picture.pixelColor(12, 12), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(12, 2).alpha(), 0);
    // Rows are as high as their pictures, not squeezed to the height of a category row.
    dialog.show();
    EXPECT_GE(tree.visualItemRect(apple->child(0)).height(), 24);
}

// The window opens at its design size, or larger when its contents need it (a larger font), and
// the user may resize it down to what the contents need.
TEST_F(FilterDialogTest, SizedByItsContentsAndResizable) {
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QFont normalFont = QApplication::font();
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QFont font = normalFont;
        // Scaled from the normal font in each round, so the factors do not multiply up.
        font.setPointSizeF(normalFont.pointSizeF() * scale);
        QApplication::setFont(font);
        TFilterDialogForm dialog(settings_, dialogs_);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        // The exact size holds for the normal font alone; with the doubled one the contents may
        // ask for more.
        if (scale == 1.0) {
            EXPECT_EQ(dialog.size(), QSize(314, 402));
        }
        EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
        EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height());
        // Equal limits would mean a window of fixed size.
        EXPECT_LT(dialog.minimumWidth(), dialog.maximumWidth());
        EXPECT_LT(dialog.minimumHeight(), dialog.maximumHeight());
        const QList<QPushButton*> buttons{&dialog.OkButton(), &dialog.CancelButton(),
                                          &dialog.ConfigureButton()};
        // A button may sit inside nested widgets, so its corner is mapped to the dialog before the
        // test for being inside. The font measures then show whether the caption is cut off. This
        // runs at the opening size and again at the smallest one, where the room is tightest.
        const auto checkButtons = [&dialog, &buttons] {
            for (const QPushButton* button : buttons) {
                const QRect inDialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
                EXPECT_TRUE(dialog.rect().contains(inDialog)) << button->objectName().toStdString();
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
                EXPECT_GE(button->height(), button->fontMetrics().height());
            }
        };
        checkButtons();
        dialog.resize(dialog.width() + 200, dialog.height() + 150);
        QCoreApplication::processEvents();
        EXPECT_GT(dialog.Tree().height(), 150) << "the list takes the room";
        // Qt limits a resize to the minimum size, so asking for 1 x 1 gives the smallest window a
        // user can reach.
        dialog.resize(1, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), dialog.minimumSize());
        checkButtons();
    }
    QApplication::setFont(normalFont);
}

TEST_F(FilterDialogTest, CancelInAnyFormLeavesEveryFlagAsItWas) {
    const QList<bool> before = Flags();
    // The button, the Escape key and the close box must all end in the same rejection.
    const std::function<void(TFilterDialogForm&)> cancels[] = {
        [](TFilterDialogForm& d) { d.CancelButton().click(); },
        [](TFilterDialogForm& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](TFilterDialogForm& d) { d.close(); },
    };
    for (const auto& cancel : cancels) {
        // A new dialog in each round, so marks changed before the preceding cancel cannot carry
        // over.
        TFilterDialogForm dialog(settings_, dialogs_);
        dialog.show();
        // A click on a check box and the menu both change marks only.
        Row(dialog.Tree(), "MP4")->setCheckState(0, Qt::Unchecked);
        Row(dialog.Tree(), "avi")->setCheckState(0, Qt::Checked);
        Trigger(dialog, "miUnmarkall");
        // Compared before the cancel as well: this shows that the flags were never changed, rather
        // than changed and restored.
        EXPECT_EQ(Flags(), before);
        cancel(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(Flags(), before);
    }
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
}

TEST_F(FilterDialogTest, OkWithNoFormatMarkedIsRefusedAndChangesNothing) {
    const QList<bool> before = Flags();
    TFilterDialogForm dialog(settings_, dialogs_);
    dialog.show();
    Trigger(dialog, "miUnmarkall");
    dialog.OkButton().click();
    // The refusal is one warning, and the dialog stays open so that the user can correct the
    // marks.
    ASSERT_EQ(dialogs_.Boxes().size(), 1);
    EXPECT_EQ(dialogs_.Boxes()[0].Type, QMessageBox::Warning);
    EXPECT_EQ(dialogs_.Boxes()[0].Text, "At least one format must be selected");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Flags(), before);

    // One mark is enough.
    Row(dialog.Tree(), "avi")->setCheckState(0, Qt::Checked);
    dialog.OkButton().click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The second flag belongs to avi, the one format marked.
    EXPECT_EQ(Flags(), QList<bool>({false, true, false, false, false}));
}

TEST_F(FilterDialogTest, OkAppliesTheMarksOfTheMenuAndTheCheckBoxes) {
    TFilterDialogForm dialog(settings_, dialogs_);
    dialog.show();
    QTreeWidget& tree = dialog.Tree();
    Trigger(dialog, "miSelectAll");
    // Three category rows and five format rows make 8. Selecting a row is separate from marking
    // it, and the menu commands for selected rows depend on that difference.
    EXPECT_EQ(tree.selectedItems().size(), 8);
    Trigger(dialog, "miDeselectall");
    EXPECT_TRUE(tree.selectedItems().isEmpty());

    // Unmarking the selection clears MP4 and Clip. Clip then stays selected while avi replaces
    // MP4, so marking the selection sets both avi and Clip. This is why Clip ends up marked again
    // and MP4 does not.
    Row(tree, "MP4")->setSelected(true);
    Row(tree, "Clip")->setSelected(true);
    Trigger(dialog, "miUnmarkselected");
    Row(tree, "MP4")->setSelected(false);
    Row(tree, "avi")->setSelected(true);
    Trigger(dialog, "miMarkselected");
    Row(tree, "WMV")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(
        Rows(tree),
        "Apple products: Apple iPod+ | Custom formats: Clip+ | Video / audio: avi+ MP4- WMV-");
    // The Return key must act as the OK button does.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // MP4, avi, WMV, iPod, Clip
    EXPECT_EQ(Flags(), QList<bool>({false, true, false, true, true}));

    // Mark all marks every format.
    TFilterDialogForm again(settings_, dialogs_);
    Trigger(again, "miMarkall");
    again.OkButton().click();
    EXPECT_EQ(Flags(), QList<bool>({true, true, true, true, true}));
}

TEST_F(FilterDialogTest, TheListIsReadAgainAfterTheWizardKeepingTheMarksOfFormatsLeft) {
    {
        // Without a function for the wizard there is nothing to start, so the button is disabled.
        TFilterDialogForm dialog(settings_, dialogs_);
        EXPECT_FALSE(dialog.ConfigureButton().isEnabled());
    }

    QWidget* wizardParent = nullptr;
    // Runs inside the click on Configure, while the dialog is open. It removes a format the tree
    // still shows, so the rows must be rebuilt before the dialog uses them again.
    TFilterDialogForm dialog(settings_, dialogs_, [&](QWidget* parent) {
        wizardParent = parent;
        // The wizard deletes a format and creates one.
        settings_.Formats.Remove(settings_.Formats.FindByName("WMV"));
        AddFormat("Own", "custom", "", true);
        return true;
    });
    dialog.show();
    ASSERT_TRUE(dialog.ConfigureButton().isEnabled());
    // Changes the tree but not the catalogue, so a rebuild from the flags alone would bring this
    // mark back.
    Row(dialog.Tree(), "MP4")->setCheckState(0, Qt::Unchecked);
    dialog.ConfigureButton().click();
    EXPECT_EQ(wizardParent, &dialog);
    // The new format is there, marked; the mark the user took off MP4 is still off.
    EXPECT_EQ(
        Rows(dialog.Tree()),
        "Apple products: Apple iPod+ | Custom formats: Clip+ Own+ | Video / audio: avi- MP4-");
    // Reading the list again must not apply the marks early; the flag stays true until OK.
    EXPECT_TRUE(settings_.Formats.FindByName("MP4")->Selected);
    dialog.OkButton().click();
    // MP4, avi, iPod, Clip, Own
    EXPECT_EQ(Flags(), QList<bool>({false, false, true, true, true}));
}

// The exception has to be caught within the click and its text shown in a message box.
TEST_F(FilterDialogTest, AWizardThatFailsIsReportedAndTheListStaysUsable) {
    TFilterDialogForm dialog(settings_, dialogs_, [](QWidget*) -> bool {
        throw std::runtime_error("the wizard broke");
    });
    dialog.show();
    // Marked before the failure, to show that the failed call does not cost the user this change.
    Row(dialog.Tree(), "avi")->setCheckState(0, Qt::Checked);
    dialog.ConfigureButton().click();
    ASSERT_EQ(dialogs_.Texts(), QStringList({"the wizard broke"}));
    EXPECT_EQ(
        Rows(dialog.Tree()),
        "Apple products: Apple iPod+ | Custom formats: Clip+ | Video / audio: avi+ MP4+ WMV+");
    dialog.OkButton().click();
    // Only avi was unmarked at the start, so with its mark kept the five flags are true.
    EXPECT_EQ(Flags(), QList<bool>({true, true, true, true, true}));
}

} // namespace
