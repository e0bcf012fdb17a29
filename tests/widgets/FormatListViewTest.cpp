#include "widgets/FormatListView.h"

#include "catalogue/VideoSettings.h"
#include "joblist/FormatListModel.h"
#include "widgets/FormatItemDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class FormatListViewTest : public ::testing::Test {
protected:
    // Formats with coloured square pictures (every third one without a picture), shown in a list
    // of the given width at its fitted height.
    void Show(int formats, int width) {
        for (int i = 0; i < formats; ++i) {
            auto format = std::make_unique<TVideoFormat>();
            format->Name = QStringLiteral("F%1").arg(i);
            format->Brand = QStringLiteral("Brand");
            format->Selected = true;
            if (i % 3 != 2) {
                QImage picture(75, 75, QImage::Format_RGB32);
                picture.fill(QColor::fromHsv(i * 40 % 360, 160, 220));
                format->Picture = picture;
            }
            settings_.Formats.Add(std::move(format));
        }
        model_.Load(&settings_);
        view_.resize(width, view_.FittedHeight());
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }

    QRect Item(int row) const { return view_.visualRect(model_.index(row, 0)); }

    // How far the item's centre is from the middle of the list.
    int OffCentre(int row) const {
        return Item(row).center().x() - (view_.viewport()->width() - 1) / 2;
    }

    TVideoSettings settings_;
    TFormatListModel model_;
    TFormatListView view_{model_};
};

// All items stand in one row that scrolls sideways; the fitted height shows them whole, with the
// horizontal scroll bar and without a vertical one.
TEST_F(FormatListViewTest, OneRowAtTheFittedHeight) {
    Show(20, 400);
    for (int row = 0; row < 20; ++row) {
        EXPECT_EQ(Item(row).top(), Item(0).top()) << row;
        EXPECT_GT(Item(row).width(), 75 + 2 * 5) << row;
    }
    EXPECT_TRUE(view_.horizontalScrollBar()->isVisible());
    EXPECT_GT(view_.horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(view_.verticalScrollBar()->isVisible());
    EXPECT_EQ(view_.verticalScrollBar()->maximum(), 0);
    EXPECT_LE(Item(0).bottom(), view_.viewport()->height() - 1);

    EXPECT_EQ(Item(0).height(), view_.viewport()->height()) << "no larger than needed";
}

// A click selects; the selected row is reported once, never on deselection.
TEST_F(FormatListViewTest, ClickReportsTheNewlySelectedRow) {
    Show(5, 600);
    QSignalSpy selected(&view_, &TFormatListView::FormatSelected);
    EXPECT_EQ(view_.SelectedRow(), -1);

    QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::NoModifier, Item(2).center());
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::NoModifier, Item(2).center());
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::NoModifier, Item(4).center());
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected[0][0].toInt(), 2);
    EXPECT_EQ(selected[1][0].toInt(), 4);
    EXPECT_EQ(view_.SelectedRow(), 4);
    EXPECT_EQ(view_.selectionModel()->selectedIndexes().size(), 1);
}

// The row is focused, selected and moved to the middle of the list as far as the scroll bar
// allows; a row outside the list changes nothing.
TEST_F(FormatListViewTest, ScrollFormatIntoViewSelectsAndCentres) {
    Show(20, 400);
    QSignalSpy selected(&view_, &TFormatListView::FormatSelected);
    QScrollBar& bar = *view_.horizontalScrollBar();

    view_.ScrollFormatIntoView(12);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 12);
    EXPECT_EQ(view_.SelectedRow(), 12);
    EXPECT_EQ(view_.currentIndex().row(), 12);
    EXPECT_EQ(view_.focusWidget(), &view_);
    EXPECT_LE(std::abs(OffCentre(12)), 1) << bar.value();

    view_.ScrollFormatIntoView(1);
    EXPECT_EQ(bar.value(), 0);
    view_.ScrollFormatIntoView(19);
    EXPECT_EQ(bar.value(), bar.maximum());

    view_.ScrollFormatIntoView(20);
    view_.ScrollFormatIntoView(-1);
    EXPECT_EQ(selected.count(), 3);
    EXPECT_EQ(view_.SelectedRow(), 19);

    // A wider list keeps the selected row in its middle.
    view_.ScrollFormatIntoView(9);
    view_.resize(700, view_.height());
    QApplication::processEvents();
    EXPECT_LE(std::abs(OffCentre(9)), 1) << bar.value();
}

// The selected item has a thick frame and its caption on a box in the highlight colour, the
// others a thin frame in the mid colour, the one under the mouse in the highlight colour.
TEST_F(FormatListViewTest, FramesInThePaletteColours) {
    Show(4, 600);
    view_.ScrollFormatIntoView(1);
    QTest::mouseMove(view_.viewport(), Item(2).center());
    QApplication::processEvents();
    const QImage shot = view_.viewport()->grab().toImage();
    const QPalette& palette = view_.palette();
    const QRgb highlight = palette.color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb mid = palette.color(QPalette::Active, QPalette::Mid).rgb();
    const auto at = [&shot](QPoint point) { return shot.pixelColor(point).rgb(); };

    const QRect plain = TFormatItemDelegate::FrameRect(Item(0));
    const QRect selected = TFormatItemDelegate::FrameRect(Item(1));
    const QRect hot = TFormatItemDelegate::FrameRect(Item(2));
    const int middle = plain.center().y();
    EXPECT_EQ(at({plain.left(), middle}), mid);
    EXPECT_NE(at({plain.left() + 1, middle}), mid);
    EXPECT_EQ(at({selected.left() + 2, middle}), highlight);
    EXPECT_EQ(at({selected.right() - 2, middle}), highlight);
    EXPECT_NE(at({selected.left() + 3, middle}), highlight);
    EXPECT_EQ(at({hot.left(), middle}), highlight);
    EXPECT_EQ(at({hot.left() + 1, middle}), at({plain.left() + 1, middle}));

    // Picture 2 pixels below the item's top, in the middle of the frame; the caption box below
    // the frame.
    const QRect picture = TFormatItemDelegate::PictureRect(Item(0));
    EXPECT_EQ(picture.top(), Item(0).top() + 2);
    EXPECT_EQ(picture.left() - plain.left(), plain.right() - picture.right());
    EXPECT_EQ(at(picture.center()), settings_.Formats.At(0)->Picture.Image().pixel(37, 37));
    const QRect label = TFormatItemDelegate::LabelRect(Item(1), view_.fontMetrics());
    EXPECT_EQ(at({label.center().x(), label.top() + 1}), highlight);
    EXPECT_LE(label.bottom(), Item(1).bottom());
}

// The wheel moves the one row sideways, an item per step.
TEST_F(FormatListViewTest, WheelScrollsSideways) {
    Show(20, 400);
    const QPoint pos = Item(1).center();
    QWheelEvent down(pos, view_.viewport()->mapToGlobal(pos), {}, {0, -2 * 120}, Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_.viewport(), &down);
    EXPECT_EQ(view_.horizontalScrollBar()->value(), 2 * view_.gridSize().width());
}

TEST_F(FormatListViewTest, ContextMenuIsRequestedAtTheGlobalPosition) {
    Show(3, 400);
    QSignalSpy menu(&view_, &TFormatListView::MenuRequested);
    const QPoint pos = Item(1).center();
    QContextMenuEvent context(QContextMenuEvent::Mouse, pos, view_.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view_.viewport(), &context);
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu[0][0].toPoint(), view_.viewport()->mapToGlobal(pos));
}

} // namespace
