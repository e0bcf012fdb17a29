/*
 * Drives a combo box whose items carry check marks, first through its own calls and then through
 * mouse and keyboard events sent to its open list. The marks are read back as flags by row and as
 * the joined text of the checked items. The list has to be open before rows are measured or
 * clicked, since positions come from its layout.
 */
#include "widgets/CheckComboBox.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Numbered(int count) {
    QStringList items;
    for (int i = 0; i < count; ++i) {
        items.append(QStringLiteral("size %1").arg(i));
    }
    return items;
}

} // namespace

TEST(CheckComboBox, ALongListScrollsInsteadOfRunningOffTheScreen) {
    TCheckComboBox box;
    box.SetItems(Numbered(70));
    box.show();
    box.showPopup();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(list->isVisible());
    const int row = list->visualRect(list->model()->index(0, 0)).height();
    // Twenty rows is only an upper bound, measured in the height of a real row so that it holds
    // for other fonts and styles.
    EXPECT_LT(list->height(), row * 20);
    box.hidePopup();
}

TEST(CheckComboBox, EveryItemOfALongListKeepsAFlagOfItsOwn) {
    TCheckComboBox box;
    box.SetItems(Numbered(70));
    QSignalSpy changed(&box, &TCheckComboBox::CheckedChanged);
    // Rows 65 and 69 lie past the width of a 64-bit mask, so flags packed into one integer would
    // fail here.
    box.SetChecked(65, true);
    box.SetChecked(3, true);
    box.SetChecked(69, true);
    box.SetChecked(69, false);
    box.SetChecked(70, true); // outside the list
    // Setting 65, 3 and 69 and clearing 69 make four changes; row 70 is one past the end and
    // raises no signal.
    EXPECT_EQ(changed.count(), 4);

    const QList<bool> flags = box.Checked();
    ASSERT_EQ(flags.size(), 70);
    for (int i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(flags[i], i == 3 || i == 65) << i;
    }
    // The text follows list order, not the order of checking: 65 was set before 3.
    EXPECT_EQ(box.Text(), "size 3, size 65");

    box.SetAllChecked(false);
    EXPECT_EQ(box.Text(), "");
    // New items replace the old flags as well, and the second argument checks them all from the
    // start.
    box.SetItems({"a", "b", "c"}, true);
    EXPECT_EQ(box.Checked(), QList<bool>({true, true, true}));
    EXPECT_EQ(box.Text(), "a, b, c");
}

TEST(CheckComboBox, ClicksAndSpaceInTheOpenListTurnMarksOverAndLeaveItOpen) {
    TCheckComboBox box;
    box.SetItems(Numbered(5));
    box.show();
    box.showPopup();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(list->isVisible());

    const QRect second = list->visualRect(list->model()->index(1, 0));
    // Item views receive mouse events on their viewport, and visualRect gives its coordinates, so
    // the click is sent there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(box.IsChecked(1));
    EXPECT_TRUE(list->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_FALSE(box.IsChecked(1));
    // The release of the press that opened the list, landing on an item, turns nothing over.
    box.hidePopup();
    box.showPopup();
    // A release without a press on the list stands for the mouse button let go after opening it.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_FALSE(box.IsChecked(1));
    EXPECT_TRUE(list->isVisible());

    // Space acts on the current row, so row 4 is made current first.
    list->setCurrentIndex(list->model()->index(4, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(box.Text(), "size 4");
    EXPECT_TRUE(list->isVisible());
    // Return closes the list and leaves the mark set by Space as it was.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(box.Checked(), QList<bool>({false, false, false, false, true}));
}
