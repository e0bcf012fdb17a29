/*
 * Drives a job list view with mouse, hover, drag and context menu events sent to its viewport,
 * then checks the signals it sends, the cursor, the hints and the pixels it paints. Tests put jobs
 * into the fixture's model and look up cells by model row and column, so one rectangle serves both
 * as a click target and as a sampling area. Column layouts go through the shared registry object,
 * which the fixture points at a file in a temporary folder; a test stores values there and has a
 * second view over the same model restore them. Widths, places and texts are compared with fixed
 * values, so they depend on the English language file and on the column table.
 */
#include "widgets/JobListView.h"

#include "joblist/JobListModel.h"
#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "support/XmlLanguage.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The state a test row is brought into after it was added; Progress may be
// TJobListModel::NoProgress for a row without a value.
struct TRowState {
    TJobState Status;
    int Progress;
};

// The view is built before SetUp runs and so before the registry path is set. Tests of stored
// layouts therefore create further views and call RestoreLayout on those.
class JobListViewTest : public ::testing::Test {
protected:
    // The language has to be loaded before ApplyTexts. Waiting for the exposed window matters
    // because cell rectangles and grabbed images are taken right after this.
    void SetUp() override {
        ASSERT_TRUE(english_.LoadLanguage(QStringLiteral("English")));
        ASSERT_TRUE(home_.isValid());
        Registry().SetFilePath(home_.filePath(QStringLiteral("registry.reg")));
        view_.resize(640, 360);
        view_.ApplyTexts();
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }
    // Members are destroyed only after TearDown, so the temporary folder still exists while the
    // registry is turned away from the file the test used.
    void TearDown() override { Registry().SetFilePath(home_.filePath("unused.reg")); }

    // Adds one job and returns its handle. The file name uses the count before the insertion, so
    // the first row is clip0.avi and the second clip1.avi. The flush comes last so that callers
    // can draw or read the row's progress at once.
    TJobHandle Add(const TRowState& state) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = QStringLiteral("/clips/clip%1.avi").arg(model_.Count());
        record->VideoInfo.FrameSize = QStringLiteral("320x240");
        record->VideoInfo.DurationMSec = 61000;
        const TJobHandle job = model_.AddRecordToList(std::move(record));
        model_.SetJobStatus(job, state.Status);
        model_.SetJobProgress(job, state.Progress);
        model_.FlushProgress();
        return job;
    }

    // The rectangle is in viewport coordinates, the same ones the mouse helpers and the grabbed
    // image use.
    QRect StatusCell(int row) const {
        return view_.visualRect(model_.index(row, TreeListColStatus));
    }

    // mouseClick sends a press and a release at the same point, so this is a full click without a
    // drag.
    void Release(const QPoint& pos) {
        QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    }

    // Sends the move straight to the viewport with no button held, so it counts as hovering.
    // sendEvent returns after the event was handled, which is why the shape can be read on the
    // next line.
    Qt::CursorShape CursorAt(const QPoint& pos) {
        QMouseEvent move(QEvent::MouseMove, pos, view_.viewport()->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view_.viewport(), &move);
        return view_.viewport()->cursor().shape();
    }

    // The order of these members matters: the model is built from the language object and the view
    // from the model, and destruction runs the other way round.
    QTemporaryDir home_;
    TXMLLanguage english_{QStringLiteral(QUORELL_APP_DIR "/Lang")};
    TJobListModel model_{english_};
    TJobListView view_{model_};
};

// Tests rely on the positions here because each entry becomes the row of the same number: row 0
// has no progress value, rows 3 and 4 differ only in running and paused, and row 7 is Done. Add
// new states at the end.
const TRowState kEveryState[] = {
    {TJobState::None, TJobListModel::NoProgress},
    {TJobState::Ready, TJobListModel::NoProgress},
    {TJobState::Queued, 0},
    {TJobState::Converting, 45},
    {TJobState::Paused, 45},
    {TJobState::Terminating, 80},
    {TJobState::Terminated, 80},
    {TJobState::Done, 100},
    {TJobState::Failed, 30},
};

// Every state draws; OK and Error rows carry their picture at the right edge, others do not; a
// paused bar is drawn in other colours than a running one at the same value.
TEST_F(JobListViewTest, DrawsEveryStateWithPicturesAndBars) {
    for (const TRowState& state : kEveryState) {
        Add(state);
    }
    const QImage image = view_.viewport()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QColor base = view_.palette().color(QPalette::Base);
    for (int row = 0; row < model_.Count(); ++row) {
        const QRect cell = StatusCell(row);
        // The 16 by 16 area starts 18 pixels before the first pixel past the cell. For a cell at x
        // 100 with width 62 that is 144 to 159, which leaves pixels 160 and 161 free at the right.
        const QRect picture(cell.left() + cell.width() - 18, cell.top() + 1, 16, 16);
        int marked = 0;
        for (int y = picture.top(); y <= picture.bottom(); ++y) {
            for (int x = picture.left(); x <= picture.right(); ++x) {
                marked += image.pixelColor(x, y) != base ? 1 : 0;
            }
        }
        const TJobState status = model_.StatusAt(row);
        // The area has 256 pixels. A limit of 60 lets a picture have many background pixels and
        // still count, while a few stray marks on another row do not.
        EXPECT_EQ(marked > 60, status == TJobState::Done || status == TJobState::Failed)
            << "row " << row << ": " << marked;
    }
    // Samples close to the left end of the Progress cell, a part that a bar at 45 already fills.
    const auto barColour = [&](int row) {
        const QRect cell = view_.visualRect(model_.index(row, TreeListColProgress));
        return image.pixelColor(cell.left() + 6, cell.center().y() + 3);
    };
    // Both rows stand at 45, so a difference in colour can come only from their states.
    EXPECT_NE(barColour(3), barColour(4)) << "paused bar looks like a running one";
    EXPECT_EQ(barColour(0), base) << "no value draws no bar";
}

// The click zone runs from the picture's left edge to the cell's last pixel, only on OK and Error
// rows; a release there focuses the row and asks for play or for the error.
TEST_F(JobListViewTest, PictureZoneClicksAndPointer) {
    for (const TRowState& state : kEveryState) {
        Add(state);
    }
    QSignalSpy play(&view_, &TJobListView::PlayRequested);
    QSignalSpy error(&view_, &TJobListView::ShowErrorRequested);
    for (int row = 0; row < model_.Count(); ++row) {
        const QRect cell = StatusCell(row);
        // QRect::right() would give the last pixel inside the cell, one less than this.
        const int right = cell.left() + cell.width(); // first pixel past the cell
        const TJobState status = model_.StatusAt(row);
        const bool zone = status == TJobState::Done || status == TJobState::Failed;
        // A horizontal position in the viewport and whether it lies in the zone, if the row has
        // one.
        struct TProbe {
            int X;
            bool Inside;
        };
        // Tests both edges of the zone from inside, the pixel just left of it and a point near the
        // cell's start. For a cell at x 100 with width 62, 144 and 161 are inside, 143 and 103
        // outside.
        for (const TProbe probe : {TProbe{right - 18, true}, TProbe{right - 1, true},
                                   TProbe{right - 19, false}, TProbe{cell.left() + 3, false}}) {
            const QPoint pos(probe.X, cell.center().y());
            const bool expected = zone && probe.Inside;
            EXPECT_EQ(CursorAt(pos) == Qt::PointingHandCursor, expected)
                << "row " << row << " x " << probe.X;
            // Puts the focus on row 0 before each click. The rows with a zone are 7 and 8, so
            // finding the focus there afterwards proves that the click moved it. Clearing the
            // spies makes the counts below belong to this probe alone.
            view_.setCurrentIndex(model_.index(0, 0));
            play.clear();
            error.clear();
            Release(pos);
            EXPECT_EQ(play.count(), expected && status == TJobState::Done ? 1 : 0) << row;
            EXPECT_EQ(error.count(), expected && status == TJobState::Failed ? 1 : 0) << row;
            if (expected) {
                const QSignalSpy& spy = status == TJobState::Done ? play : error;
                // The signal carries the job's handle, not its row number.
                EXPECT_EQ(spy[0][0].value<TJobHandle>(), model_.HandleAt(row));
                EXPECT_EQ(view_.FocusedRow(), row);
            }
        }
    }
    // The file name column never has a zone, even at its right edge.
    const QRect name = view_.visualRect(model_.index(7, TreeListColFilename));
    // Row 7 is Done, so it does have a zone, but in its Status cell. name.right() is the last
    // pixel inside the file name cell.
    EXPECT_EQ(CursorAt(QPoint(name.right(), name.center().y())), Qt::ArrowCursor);
}

// The hint over the zone names what a click does; the Progress cell of a running job tells the
// time left and the speed; elsewhere the list gives none.
TEST_F(JobListViewTest, HintsOverThePictureZoneAndTheProgressCell) {
    Add({TJobState::Done, 100});
    Add({TJobState::Failed, 10});
    Add({TJobState::Ready, TJobListModel::NoProgress});
    const TJobHandle running = Add({TJobState::Converting, 40});
    // Only this job gets a rate; the checks on row 0 below depend on the finished job having none.
    model_.SetJobRate(running, TJobRate{2.5, 75000});
    model_.FlushProgress();
    // QToolTip::text() can still hold the hint of an earlier call, so the text counts only if the
    // view accepted this event. Otherwise the result is an empty string, which the checks read as
    // no hint.
    const auto hintAt = [this](const QPoint& pos) {
        QHelpEvent help(QEvent::ToolTip, pos, view_.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view_.viewport(), &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    };
    // fromRight counts back from the first pixel past the cell: 1 is the cell's last pixel, 10
    // lies within the 18 pixel zone and 30 lies left of it.
    const auto statusHint = [this, &hintAt](int row, int fromRight) {
        const QRect cell = StatusCell(row);
        return hintAt(QPoint(cell.left() + cell.width() - fromRight, cell.center().y()));
    };
    const auto progressHint = [this, &hintAt](int row) {
        return hintAt(view_.visualRect(model_.index(row, TreeListColProgress)).center());
    };
    EXPECT_EQ(statusHint(0, 10), "Converted successfully");
    EXPECT_EQ(statusHint(1, 1), "Click here to see the error text");
    EXPECT_EQ(statusHint(0, 30), "");
    EXPECT_EQ(statusHint(2, 10), "");
    // The view has to show what the model gives as its tool tip for the cell, so the wording is
    // checked on the model's text.
    EXPECT_EQ(progressHint(3), model_.data(model_.index(3, TreeListColProgress), Qt::ToolTipRole));
    EXPECT_TRUE(progressHint(3).startsWith("Time left: ")) << progressHint(3).toStdString();
    EXPECT_TRUE(progressHint(3).contains("Speed: ")) << progressHint(3).toStdString();
    EXPECT_EQ(progressHint(0), "") << "a finished job has no rate";
    // Asks for the first hint again, after cells with other hints and with none, to show that no
    // earlier answer sticks.
    EXPECT_EQ(statusHint(0, 10), "Converted successfully") << "the zone's hint after the others";
}

// Selected rows and jobs are listed in the order of the clicks, not by row: a plain click on 3
// followed by Ctrl clicks on 1 and 4 gives 3, 1, 4. The focus follows the last click.
TEST_F(JobListViewTest, SelectionInTheOrderMade) {
    std::vector<TJobHandle> jobs;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(Add({TJobState::Ready, TJobListModel::NoProgress}));
    }
    QSignalSpy changed(&view_, &TJobListView::SelectionChanged);
    const auto click = [this](int row, Qt::KeyboardModifiers modifiers) {
        const QRect cell = view_.visualRect(model_.index(row, TreeListColFilename));
        QTest::mouseClick(view_.viewport(), Qt::LeftButton, modifiers, cell.center());
    };
    click(3, Qt::NoModifier);
    click(1, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    EXPECT_EQ(view_.SelectedRows(), (QList<int>{3, 1, 4}));
    EXPECT_EQ(view_.SelectedJobs(), (QList<TJobHandle>{jobs[3], jobs[1], jobs[4]}));
    EXPECT_EQ(view_.FocusedRow(), 4);
    EXPECT_EQ(view_.FocusedJob(), jobs[4]);
    EXPECT_FALSE(changed.isEmpty());

    // clear() on a selection model drops the current index along with the selection, so no row has
    // the focus either. That is reported as row -1 and job handle 0.
    view_.selectionModel()->clear();
    EXPECT_TRUE(view_.SelectedJobs().isEmpty());
    EXPECT_EQ(view_.FocusedRow(), -1);
    EXPECT_EQ(view_.FocusedJob(), 0u);
}

// Drag events are accepted by content: plain text is refused on entering, a list of URLs is taken.
// The list is handed on whole and in order, including an address that is not a local file. The
// context menu signal carries the global position, not the one in the viewport.
TEST_F(JobListViewTest, DropsOfFileUrlsAndTheMenu) {
    QSignalSpy dropped(&view_, &TJobListView::FilesDropped);
    const QPoint pos(50, 50);
    const QList<QUrl> urls{QUrl::fromLocalFile("/clips/a b.avi"), QUrl("https://example.org/x")};

    // The events keep only a pointer to the MIME data, so both objects have to live until their
    // events have been sent.
    QMimeData text;
    text.setText(QStringLiteral("not files"));
    QDragEnterEvent refused(pos, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData files;
    files.setUrls(urls);
    QDragEnterEvent enter(pos, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].value<QList<QUrl>>(), urls) << "handed on as they came";

    QSignalSpy menu(&view_, &TJobListView::MenuRequested);
    QContextMenuEvent context(QContextMenuEvent::Mouse, pos, view_.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view_.viewport(), &context);
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu[0][0].toPoint(), view_.viewport()->mapToGlobal(pos));
}

// The column layout survives a store and a restore by another view, by column name; values that
// make no sense are ignored one by one.
TEST_F(JobListViewTest, ColumnLayoutRoundTripAndBadValues) {
    QHeaderView& header = *view_.header();
    EXPECT_TRUE(view_.isColumnHidden(TreeListColFrameSize));
    // The starting width is checked here because the part with bad values below expects a fresh
    // view to fall back to the same 179.
    EXPECT_EQ(header.sectionSize(TreeListColFilename), 179);

    view_.ShowColumnChooser();
    // The chooser is found by its object name among the view's children. ShowColumnChooser returns
    // while the menu is open, so the test can trigger an action and hide the menu itself.
    auto* chooser = view_.findChild<QMenu*>(QStringLiteral("columnChooser"));
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->actions().size(), JobColumnCount);
    for (QAction* action : chooser->actions()) {
        if (action->text() == QStringLiteral("Width / Height")) {
            action->trigger();
        }
    }
    chooser->hide();
    EXPECT_FALSE(view_.isColumnHidden(TreeListColFrameSize));
    // Together with the column shown through the menu, these lines change visibility both ways, a
    // width and the order before the layout is stored.
    view_.setColumnHidden(TreeListColDuration, true);
    header.resizeSection(TreeListColFilename, 250);
    header.moveSection(header.visualIndex(TreeListColStatus), 0);
    view_.StoreLayout();

    TJobListView restored(model_);
    restored.RestoreLayout();
    QHeaderView& other = *restored.header();
    // The loop goes over the logical columns, which are the same in both views, and compares the
    // place each one is shown at.
    for (int column = 0; column < JobColumnCount; ++column) {
        EXPECT_EQ(other.visualIndex(column), header.visualIndex(column)) << column;
        EXPECT_EQ(restored.isColumnHidden(column), view_.isColumnHidden(column)) << column;
    }
    EXPECT_EQ(other.sectionSize(TreeListColFilename), 250);
    EXPECT_EQ(other.visualIndex(TreeListColStatus), 0);
    // A header reports size 0 for a hidden section, so the column has to be shown before its kept
    // width can be read.
    restored.setColumnHidden(TreeListColDuration, false);
    EXPECT_EQ(other.sectionSize(TreeListColDuration), 145) << "a hidden column keeps its width";

    // Bad values: each is dropped, the column keeps what it had.
    const QString grid = RegistryKeys().RegFilesGridKey + QLatin1Char('\\');
    // Removes the layout stored above; otherwise its valid values would hide what happens to the
    // bad ones.
    RegDeleteKey(RegistryKeys().RegFilesGridKey);
    RegWriteInteger(grid + "cScolFilename", "Width", -40);
    RegWriteInteger(grid + "cScolFilename", "Position", 9);
    RegWriteInteger(grid + "cScolDuration", "Width", 1000000);
    RegWriteInteger(grid + "cScolDuration", "Position", 1);
    RegWriteInteger(grid + "cScolProgress", "Position", 1);
    RegWriteString(grid + "cScolStatus", "Width", "wide");
    RegWriteInteger(grid + "cScolStatus", "Position", 0);
    RegWriteInteger(grid + "cScolStatus", "Width", 0);
    // An unknown name claims place 0, which Status also asks for; it must not count as a duplicate
    // that costs Status its place.
    RegWriteInteger(grid + "cScolUnknown", "Position", 0);
    TJobListView fresh(model_);
    fresh.RestoreLayout();
    QHeaderView& third = *fresh.header();
    EXPECT_EQ(third.sectionSize(TreeListColFilename), 179);
    EXPECT_EQ(third.sectionSize(TreeListColDuration), 145);
    EXPECT_EQ(third.visualIndex(TreeListColStatus), 0) << "a valid place is taken";
    // The duplicate place 1 is dropped for both; the rest keep their order after Status.
    EXPECT_EQ(third.logicalIndex(1), TreeListColFilename);
    EXPECT_EQ(third.logicalIndex(2), TreeListColFrameSize);
    EXPECT_EQ(third.logicalIndex(3), TreeListColDuration);
    EXPECT_EQ(third.logicalIndex(4), TreeListColProgress);
    // No visibility was stored for this column, and a missing value must not hide it.
    EXPECT_FALSE(fresh.isColumnHidden(TreeListColFilename));
}

// An empty list shows the drop text in its middle and the picture in its corner; once rows reach
// them they are no longer drawn.
TEST_F(JobListViewTest, EmptyAreaTextAndPicture) {
    // Counts the pixels in the area that differ from the background. Each call grabs the viewport
    // anew, so rows added in between are seen.
    const auto marked = [this](const QRect& area) {
        const QImage image = view_.viewport()->grab().toImage();
        const QColor base = view_.palette().color(QPalette::Base);
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                count += image.pixelColor(x, y) != base ? 1 : 0;
            }
        }
        return count;
    };
    // The areas follow the viewport's size. In one of 640 by 340 the middle strip would cover y
    // 166 to 195, the corner x 600 to 635 and y 300 to 335, and the empty strip at the right y 0
    // to 159.
    const QRect viewport = view_.viewport()->rect();
    const QRect middle(0, viewport.height() / 2 - 4, viewport.width(), 30);
    const QRect corner(viewport.width() - 40, viewport.height() - 40, 36, 36);
    const QRect rightStrip(viewport.width() - 100, 0, 100, viewport.height() / 2 - 10);
    EXPECT_GT(marked(middle), 20) << "drop text";
    EXPECT_GT(marked(corner), 20) << "corner picture";
    EXPECT_EQ(marked(rightStrip), 0) << "nothing else drawn";

    // Rows down to the middle: the text goes, the picture stays.
    const int rowHeight = view_.sizeHintForRow(0) > 0 ? view_.sizeHintForRow(0) : 18;
    // The count is tested first because an empty model has no last row to ask for. Adding goes on
    // until the last row's bottom reaches the bottom of the text strip.
    while (model_.Count() == 0 ||
           view_.visualRect(model_.index(model_.Count() - 1, 0)).bottom() < middle.bottom()) {
        Add({TJobState::Ready, TJobListModel::NoProgress});
    }
    (void)rowHeight;
    const int rowsEnd = view_.visualRect(model_.index(model_.Count() - 1, 0)).bottom() + 1;
    // Looks at everything below the rows except the rightmost 120 pixels, where the corner picture
    // is still expected.
    EXPECT_EQ(marked(QRect(0, rowsEnd, viewport.width() - 120, viewport.height() - rowsEnd)), 0);
    EXPECT_GT(marked(corner), 20);
    // Stops as soon as the last row ends within 100 pixels of the bottom. The corner area begins
    // 40 pixels above the bottom, so rows less than 60 pixels high do not reach it, and a count of
    // 0 there means that the picture itself is gone.
    while (view_.visualRect(model_.index(model_.Count() - 1, 0)).bottom() <
           viewport.height() - 100) {
        Add({TJobState::Ready, TJobListModel::NoProgress});
    }
    EXPECT_EQ(marked(corner), 0) << "rows close to the picture hide it";
}

} // namespace

// Settings stored before the Estimated size column existed still place the columns they name; the
// new column is shown at its first width after them, and hidden columns stay hidden.
TEST_F(JobListViewTest, ColumnSettingsFromBeforeTheEstimateColumnStillLoad) {
    const QString grid = RegistryKeys().RegFilesGridKey + QLatin1Char('\\');
    RegDeleteKey(RegistryKeys().RegFilesGridKey);
    // The six columns fill places 0 to 5 without a gap, and two of them are hidden, each with a
    // width of its own.
    const struct {
        const char* Name;
        int Position;
        int Width;
        bool Visible;
    } stored[] = {
        {"cScolStatus", 0, 120, true},    {"cScolFilename", 1, 300, true},
        {"cScolFrameSize", 2, 65, false}, {"cScolDuration", 3, 80, false},
        {"cScolProgress", 4, 101, true},  {"cScolFileSize", 5, 70, true},
    };
    for (const auto& column : stored) {
        RegWriteInteger(grid + column.Name, "Position", column.Position);
        RegWriteInteger(grid + column.Name, "Width", column.Width);
        RegWriteBool(grid + column.Name, "Visible", column.Visible);
    }
    TJobListView restored(model_);
    restored.RestoreLayout();
    const QHeaderView& header = *restored.header();
    for (const auto& entry : stored) {
        // The position in kJobColumns is the logical column number, so the entry is looked up by
        // its stored name. qstrcmp compares the characters; comparing the two pointers would not
        // do.
        const auto named = std::find_if(kJobColumns.begin(), kJobColumns.end(),
                                        [&entry](const TJobColumnInfo& info) {
                                            return qstrcmp(info.CaptionKey, entry.Name) == 0;
                                        });
        // Has to stop the test here, since the end iterator would turn into a column number past
        // the last one below.
        ASSERT_NE(named, kJobColumns.end()) << entry.Name;
        const auto column = static_cast<int>(named - kJobColumns.begin());
        EXPECT_EQ(header.logicalIndex(entry.Position), column) << entry.Name;
        EXPECT_EQ(restored.isColumnHidden(column), !entry.Visible) << entry.Name;
        // The width of a hidden section reads as 0, so it can be compared only for visible
        // columns.
        if (entry.Visible) {
            EXPECT_EQ(header.sectionSize(column), entry.Width) << entry.Name;
        }
    }
    // Places 0 to 5 belong to the stored columns, so this holds only if the new column comes after
    // all of them.
    EXPECT_EQ(header.visualIndex(TreeListColEstimatedSize), TreeListColEstimatedSize);
    EXPECT_FALSE(restored.isColumnHidden(TreeListColEstimatedSize));
    EXPECT_EQ(header.sectionSize(TreeListColEstimatedSize),
              kJobColumns[TreeListColEstimatedSize].InitialWidth);
}
