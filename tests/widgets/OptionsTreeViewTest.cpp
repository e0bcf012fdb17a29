/*
 * Drives the option tree, and the drop-down field that can hold it, with simulated mouse and key
 * events on shown windows. A small catalogue is loaded into the settings, the model works on one
 * of its profiles, and the view shows the model. An edit made in the tree can therefore be checked
 * at both ends: in the profile's own values and in the data the model gives for the cell. Windows
 * must be exposed before they are clicked, because the click points come from their layout.
 */
#include "widgets/OptionsTreeView.h"
#include "widgets/DropDownField.h"

#include "catalogue/VideoSettings.h"
#include "joblist/OptionTreeModel.h"

#include "EventLoopWait.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The tests count on this order: Video is category row 0 and Audio row 1, each with a single
// option, and the profile lists vcodec before mono. Hence At(0) is the codec and At(1) the check
// box.
const char* const kCatalogue = R"xml(<Data>
<Categories>
  <category Name="Video" DisplayName="Video"/>
  <category Name="Audio" DisplayName="Audio"/>
</Categories>
<Params>
  <param name="vcodec" DisplayName="Video codec" Category="Video"><Items>
    <item name="mpeg4" DisplayName="MPEG-4" value="-vcodec mpeg4"/>
    <item name="copy" DisplayName="Copy" value="-c:v copy"/></Items></param>
  <param name="mono" DisplayName="Mono" Category="Audio" ParamType="checkbox"><Items>
    <item name="no" DisplayName="Two channels" value=""/>
    <item name="yes" DisplayName="One channel" value="-ac 1"/></Items></param>
</Params>
<OutputFormats>
  <outputformat name="mp4c" Extension="mp4"><Params>
    <param name="vcodec"/><param name="mono"/>
  </Params></outputformat>
</OutputFormats>
<Formats>
  <format name="MP4" Category="format" IncludedByDefault="true"><Profiles>
    <profile name="Normal" BaseFormat="mp4c"><Values>
      <value name="vcodec" value="mpeg4"/><value name="mono" value="no"/>
    </Values></profile>
  </Profiles></format>
</Formats>
</Data>)xml";

// Members are destroyed in reverse order, so the view goes before the model it refers to, and the
// model before the settings that own the profile.
class OptionsTreeViewTest : public ::testing::Test {
protected:
    // The settings are loaded first, since the profile is looked up in them and the model is then
    // filled from both. The catalogue text must contain the format MP4, as the result of
    // FindByName is used without a check.
    void SetUp() override {
        settings_.CustomFormatsPath = dir_.filePath("CustomFormats.xml");
        QByteArray bytes(kCatalogue);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        settings_.LoadFromStream(buffer, "catalogue");
        profile_ = settings_.Formats.FindByName("MP4")->FindProfile("Normal");
        model_.Load(settings_, profile_);
        view_.resize(420, 300);
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }

    QTreeView& Tree() { return *tree_; }
    // Column 1 holds the values. Only the first option of a category is reached, which is enough
    // for this catalogue: Value(0) is vcodec and Value(1) is mono.
    QModelIndex Value(int category) { return model_.index(0, 1, model_.index(category, 0)); }

    // A negative x clicks the middle of the cell, any other x that many pixels from its left edge.
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // tree.
    void Click(const QModelIndex& index, int x = -1) {
        const QRect cell = Tree().visualRect(index);
        const QPoint at(x < 0 ? cell.center().x() : cell.left() + x, cell.center().y());
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The open editor of that kind; a closed one is hidden until it is deleted.
    template <typename T> T* Editor() {
        // Item views make their editors children of the viewport. The visibility test matters
        // because a closed editor can still be found there until its deferred deletion has run.
        for (T* editor : Tree().viewport()->findChildren<T*>()) {
            if (editor->isVisible()) {
                return editor;
            }
        }
        return nullptr;
    }

    QTemporaryDir dir_;
    TVideoSettings settings_;
    // Points into settings_, which keeps ownership.
    TVideoProfile* profile_ = nullptr;
    TOptionTreeModel model_;
    TOptionsTreeView view_{model_};
    // A test may point this at another tree; Click and Editor then follow it.
    QTreeView* tree_ = &view_.Tree(); // the tree that Click and Editor work on
};

} // namespace

TEST_F(OptionsTreeViewTest, DropDownEditorOpensOnOneClickAndItsChoiceTakesEffectAtOnce) {
    QSignalSpy changes(&model_, &TOptionTreeModel::ValuesChanged);
    // The names are not edited.
    Click(model_.index(0, 0, model_.index(0, 0)));
    // Asking for QWidget finds an editor of any kind, so null here means that none opened at all.
    EXPECT_EQ(Editor<QWidget>(), nullptr);

    Click(Value(0));
    auto* combo = Editor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->maxVisibleItems(), 10);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "MPEG-4");

    // One step down goes from MPEG-4, entry 0, to Copy, entry 1. No Enter follows: the change
    // alone must store the value, send one signal and close the editor.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(profile_->At(0)->Value->Name, "copy");
    EXPECT_EQ(Value(0).data().toString(), "Copy");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Editor<QComboBox>(), nullptr);

    // A second click on the cell, now current, opens the editor again.
    QCoreApplication::processEvents();
    Click(Value(0));
    ASSERT_NE(Editor<QComboBox>(), nullptr);
    EXPECT_EQ(Editor<QComboBox>()->currentText(), "Copy");
    // Closing without a new choice must not count as a change, so the signal count stays at 1.
    view_.CloseEditor();
    EXPECT_EQ(Editor<QComboBox>(), nullptr);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(OptionsTreeViewTest, CheckBoxToggleTakesEffectAtOnce) {
    QSignalSpy changes(&model_, &TOptionTreeModel::ValuesChanged);
    // Refers to the value object inside the profile, so the checks below see what the model writes
    // there.
    TParamWithValue& mono = *profile_->At(1);
    // A click on the box opens the editor and ticks it.
    Click(Value(1), 8);
    auto* box = Editor<QCheckBox>();
    ASSERT_NE(box, nullptr);
    // The single click did two things: it opened the editor and moved the value from "no" to
    // "yes".
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(mono.Value->Name, "yes");
    EXPECT_EQ(box->text(), "One channel");
    EXPECT_EQ(changes.count(), 1);

    // The open editor now covers the cell, so this click goes to the check box itself, near its
    // left edge where the box is drawn.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    EXPECT_EQ(mono.Value->Name, "no");
    EXPECT_EQ(Value(1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_EQ(box->text(), "Two channels");
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(OptionsTreeViewTest, TreeShowsCategoriesAcrossBothColumnsExpanded) {
    QCoreApplication::processEvents();
    view_.SetBandCaption("Advanced options");
    EXPECT_EQ(view_.findChild<QLabel*>()->text(), "Advanced options");
    EXPECT_TRUE(Tree().isHeaderHidden());
    // The empty index stands for the root, whose rows are the categories.
    EXPECT_TRUE(Tree().isFirstColumnSpanned(0, {}));
    EXPECT_TRUE(Tree().isExpanded(model_.index(1, 0)));
    // The columns fill the width, the names taking a little less than half.
    const int width = Tree().viewport()->width();
    // With a viewport 400 pixels wide the names get about 180 and the values the remaining 220.
    // Rounding may shift the split by one pixel, but the sum must be exact.
    EXPECT_EQ(Tree().columnWidth(0) + Tree().columnWidth(1), width);
    EXPECT_NEAR(Tree().columnWidth(0), width * 45 / 100, 1);

    // A reload keeps the shape.
    model_.Load(settings_, profile_);
    // QTreeView forgets spans and expanded rows when its model is reset, so the view has to set
    // them again after a load.
    EXPECT_TRUE(Tree().isFirstColumnSpanned(1, {}));
    EXPECT_TRUE(Tree().isExpanded(model_.index(0, 0)));
}

// Checks the size and place of the popup over several openings of one field. The steps build on
// each other: the width set in one and the height dragged in another are expected in later ones.
TEST(DropDownFieldTest, PopupTakesTheFieldsWidthEachTimeItOpens) {
    QWidget window;
    auto* field = new TDropDownField(&window);
    field->setGeometry(10, 10, 400, field->sizeHint().height());
    field->SetPopupContent(new QLabel("content"));
    window.resize(600, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy opened(field, &TDropDownField::PopupOpened);
    QSignalSpy closed(field, &TDropDownField::PopupClosed);

    field->SetText("Copy; One channel; 128k");
    // With the cursor at 0 a text too long for the field shows its beginning; the tool tip holds
    // the whole text.
    EXPECT_EQ(field->Field().cursorPosition(), 0);
    EXPECT_EQ(field->Field().toolTip(), "Copy; One channel; 128k");
    EXPECT_TRUE(field->Field().isReadOnly());

    field->findChild<QToolButton*>()->click();
    ASSERT_TRUE(field->IsPopupOpen());
    EXPECT_EQ(field->Popup().width(), 400);
    EXPECT_EQ(field->Popup().height(), 340);
    // The point (0, height) is the first line below the field, so the popup touches it without a
    // gap.
    EXPECT_EQ(field->Popup().geometry().top(), field->mapToGlobal(QPoint(0, field->height())).y());
    EXPECT_EQ(opened.count(), 1);
    field->ClosePopup();
    EXPECT_FALSE(field->IsPopupOpen());
    EXPECT_EQ(closed.count(), 1);

    field->setGeometry(10, 10, 250, field->height());
    field->OpenPopup();
    EXPECT_EQ(field->Popup().width(), 250);
    EXPECT_EQ(field->Popup().height(), 340);
    EXPECT_EQ(opened.count(), 2);
    field->ClosePopup();
    EXPECT_EQ(closed.count(), 2);

    // A height the user gives the popup by its grip is kept; the width is the field's again.
    field->OpenPopup();
    auto* grip = field->Popup().findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    const QPoint corner = grip->rect().center();
    // The drag changes 250 x 340 by (60, -40), which gives 310 x 300. On the next opening the
    // width returns to 250 and the height stays 300.
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(grip, corner + QPoint(60, -40));
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, corner + QPoint(60, -40));
    EXPECT_EQ(field->Popup().size(), QSize(310, 300));
    field->ClosePopup();
    field->OpenPopup();
    EXPECT_EQ(field->Popup().size(), QSize(250, 300));
    field->ClosePopup();

    // With no room below the field the popup opens above it.
    const QRect screen = field->screen()->availableGeometry();
    // Leaves roughly 110 pixels below the field's top edge, far less than the 300 the popup needs.
    window.move(window.x(), screen.bottom() - 120);
    // The window system may carry out the move later, so the test waits until the field is really
    // down there.
    ASSERT_TRUE(
        WaitUntil([&] { return field->mapToGlobal(QPoint()).y() > screen.bottom() - 150; }, 5000));
    field->OpenPopup();
    // QRect::bottom() is the last line inside the rectangle, hence the + 1 to reach the top line
    // of the field.
    EXPECT_EQ(field->Popup().geometry().bottom() + 1, field->mapToGlobal(QPoint()).y());
    EXPECT_EQ(field->Popup().height(), 300);
    field->ClosePopup();
}

// The combo box list is a popup on top of another popup. A click in it lies outside the drop-down,
// yet must not close the drop-down.
TEST_F(OptionsTreeViewTest, ChoiceInTheListOfAnEditorInsideTheOpenDropDownKeepsItOpen) {
    QWidget window;
    auto* field = new TDropDownField(&window);
    field->setGeometry(10, 10, 420, field->sizeHint().height());
    auto* options = new TOptionsTreeView(model_);
    field->SetPopupContent(options);
    // From here on Click and Editor work on the tree in the popup instead of the fixture's own
    // view, which shares the same model.
    tree_ = &options->Tree();
    window.resize(460, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->OpenPopup();
    // The popup is a window of its own, so waiting for the main window does not cover it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field->Popup()));
    QCoreApplication::processEvents();

    Click(Value(0));
    auto* combo = Editor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QRect entry = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    // The choice may reach the profile only after the click has returned, so the test waits for it
    // before looking at the editor.
    EXPECT_TRUE(WaitUntil([this] { return profile_->At(0)->Value->Name == "copy"; }, 5000));
    EXPECT_EQ(Editor<QComboBox>(), nullptr);
    EXPECT_TRUE(field->IsPopupOpen());
    field->ClosePopup();
}
