#include "joblist/JobListModel.h"
#include "JobListTestUtil.h"
#include "joblist/JobSelection.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A list of jobs "0.avi", "1.avi", ... whose signals are checked by Qt's model tester.
class JobList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EnglishTexts().Text("cSOK"), "OK"); }

    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            handles.push_back(
                model.AddRecordToList(MakeRecord(QStringLiteral("/v/%1.avi").arg(i), "Ready")));
        }
    }

    // The file names in list order.
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < model.Count(); ++row) {
            names << model.RecordAt(row)->Filename.section('/', -1);
        }
        return names;
    }

    // A confirmation that answers as told and counts the questions.
    TJobListModel::TConfirm Answer(bool yes) {
        return [this, yes](const QString& question) {
            questions << question;
            return yes;
        };
    }

    TJobListModel model{EnglishTexts()};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<TJobHandle> handles;
    QStringList questions;
};

} // namespace

TEST_F(JobList, RowCellsComeFromTheRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip one.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();

    auto record = MakeRecord(path, "Ready");
    record->VideoInfo.FrameSize = "640x480";
    record->VideoInfo.DurationMSec = 3723'999;
    const TJobHandle handle = model.AddRecordToList(std::move(record));
    model.AddRecordToList(MakeRecord(dir.filePath("gone.avi"))); // no file, no media information

    const auto cell = [this](int row, int column) { return model.index(row, column).data(); };
    EXPECT_EQ(cell(0, TreeListColFilename).toString(), "clip one.mp4");
    EXPECT_EQ(cell(0, TreeListColFrameSize).toString(), "640x480");
    EXPECT_EQ(cell(0, TreeListColDuration).toString(), "01:02:03");
    EXPECT_FALSE(cell(0, TreeListColProgress).isValid());
    EXPECT_EQ(cell(0, TreeListColStatus).toString(), "Ready");
    EXPECT_EQ(cell(0, TreeListColFileSize).toString(), "2.0 Kb");
    EXPECT_EQ(model.index(0, 0).data(TJobListModel::JobHandleRole).toULongLong(), handle);

    EXPECT_EQ(cell(1, TreeListColFrameSize).toString(), "");
    EXPECT_EQ(cell(1, TreeListColDuration).toString(), "00:00:00");
    EXPECT_EQ(cell(1, TreeListColStatus).toString(), "");
    EXPECT_EQ(cell(1, TreeListColFileSize).toString(), "0 bytes");

    // The size is measured once, when the row is made.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(cell(0, TreeListColFileSize).toString(), "2.0 Kb");

    const QStringList captions{"Filename", "Width / Height", "Duration",
                               "Progress", "Status",         "File size"};
    for (int column = 0; column < JobColumnCount; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), captions[column]);
    }
}

TEST_F(JobList, StoredOkStatusGivesFullProgressButOnlyExactOkCounts) {
    struct Case {
        const char* status;
        int progress;
        bool isOk;
    };
    const Case cases[] = {
        {"OK", 100, true},
        {"ok", 100, false},
        {"Ok", 100, false},
        {"Ready", TJobListModel::NoProgress, false},
        {"", TJobListModel::NoProgress, false},
    };
    for (const Case& c : cases) {
        const TJobHandle handle = model.AddRecordToList(MakeRecord("/v/a.avi", c.status));
        const int row = model.RowOf(handle);
        EXPECT_EQ(model.ProgressAt(row), c.progress) << c.status;
        EXPECT_EQ(model.StatusAt(row), c.status) << "the cell keeps the stored letters";
        EXPECT_EQ(model.RowHasStatus(row, TJobStatus::OK), c.isOk) << c.status;
    }
}

TEST_F(JobList, StatusErrorAndProgressByHandle) {
    Fill(3);
    EXPECT_FALSE(model.HasErrors());
    EXPECT_TRUE(model.AnyJobNotConverted());

    model.SetJobError(handles[1], "line 1\nline 2");
    EXPECT_EQ(model.RecordAt(1)->Error, "line 1\nline 2");
    EXPECT_EQ(model.StatusAt(1), "Error");
    EXPECT_TRUE(model.HasErrors());

    // Only the exact text counts as an error.
    model.SetJobStatus(handles[1], "error");
    EXPECT_FALSE(model.HasErrors());
    model.SetJobStatus(handles[1], "");
    EXPECT_EQ(model.StatusAt(1), "");

    model.SetJobProgress(handles[2], 42);
    EXPECT_EQ(model.ProgressAt(2), 42);
    model.SetJobProgress(handles[2], 255);
    EXPECT_EQ(model.ProgressAt(2), 100);
    model.SetJobProgress(handles[2], -5);
    EXPECT_EQ(model.ProgressAt(2), 0);

    for (int row = 0; row < model.Count(); ++row) {
        model.RecordAt(row)->Converted = true;
    }
    EXPECT_FALSE(model.AnyJobNotConverted());
}

TEST_F(JobList, MessagesForDeletedRowsAreIgnored) {
    Fill(3);
    const TJobHandle gone = handles[1];
    ASSERT_EQ(model.RemoveSelected({1}, Answer(true)), 1);

    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    model.SetJobProgress(gone, 50);
    model.SetJobProgress(0, 50); // a message without a row
    model.SetJobStatus(gone, "OK");
    model.SetJobError(gone, "failed");
    model.SetJobWorker(gone, DummyWorker());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.RowOf(gone), -1);
    EXPECT_EQ(model.Record(gone), nullptr);
    EXPECT_FALSE(model.HasWorker(gone));
    EXPECT_FALSE(model.HasErrors());

    // The rows after the deleted one are still found, and a new row never gets an old handle.
    EXPECT_EQ(model.RowOf(handles[2]), 1);
    model.SetJobProgress(handles[2], 50);
    EXPECT_EQ(model.ProgressAt(1), 50);
    const TJobHandle added = model.AddRecordToList(MakeRecord("/v/new.avi"));
    EXPECT_TRUE(std::find(handles.begin(), handles.end(), added) == handles.end());
    EXPECT_EQ(model.RowOf(added), 2);
}

TEST_F(JobList, RemoveAsksOnlyForSeveralRows) {
    Fill(4);
    EXPECT_EQ(model.RemoveSelected({2}, Answer(false)), 1);
    EXPECT_TRUE(questions.isEmpty()) << "a single row goes without asking";
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "3.avi"}));

    EXPECT_EQ(model.RemoveSelected({0, 2}, Answer(false)), 0);
    EXPECT_EQ(questions,
              QStringList{"Are you sure you want to remove selected items from the list?"});
    EXPECT_EQ(model.Count(), 3) << "No keeps every row";

    EXPECT_EQ(model.RemoveSelected({2, 0, 2}, Answer(true)), 2);
    EXPECT_EQ(Names(), QStringList{"1.avi"});

    EXPECT_EQ(model.RemoveSelected({}, Answer(true)), 0);
    EXPECT_EQ(model.RemoveSelected({7}, Answer(true)), 0);
    EXPECT_EQ(model.Count(), 1);
}

TEST_F(JobList, RemoveSkipsRowsWithAWorker) {
    Fill(5);
    model.SetJobWorker(handles[1], DummyWorker());
    model.SetJobWorker(handles[3], DummyWorker());
    EXPECT_TRUE(model.HasWorker(handles[1]));

    EXPECT_FALSE(model.CanRemove({1, 3}));
    EXPECT_TRUE(model.CanRemove({1, 2}));
    EXPECT_EQ(model.RemoveSelected({1, 2, 3, 4}, Answer(true)), 2);
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "3.avi"}));
    EXPECT_EQ(model.RowOf(handles[3]), 2);
    EXPECT_TRUE(model.HasWorkerAt(2));
}

TEST_F(JobList, MoveActsOnTheFocusedRowOnly) {
    Fill(4);
    model.SetJobWorker(handles[2], DummyWorker());
    EXPECT_FALSE(model.CanMoveUp(0));
    EXPECT_TRUE(model.CanMoveDown(0));
    EXPECT_TRUE(model.CanMoveUp(3));
    EXPECT_FALSE(model.CanMoveDown(3));
    EXPECT_FALSE(model.CanMoveUp(-1));
    EXPECT_FALSE(model.CanMoveDown(-1));
    EXPECT_EQ(model.MoveUp(0), -1);
    EXPECT_EQ(model.MoveDown(3), -1);

    // Rows 1 to 3 selected, row 2 focused: only row 2 moves, with its record and worker.
    QItemSelectionModel selection(&model);
    selection.select(QItemSelection(model.index(1, 0), model.index(3, 0)),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(model.MoveUp(selection.currentIndex().row()), 1);
    EXPECT_EQ(Names(), QStringList({"0.avi", "2.avi", "1.avi", "3.avi"}));
    EXPECT_EQ(selection.currentIndex().row(), 1) << "the focus follows the row";
    EXPECT_EQ(model.RowOf(handles[2]), 1);
    EXPECT_TRUE(model.HasWorkerAt(1));

    EXPECT_EQ(model.MoveDown(selection.currentIndex().row()), 2);
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "2.avi", "3.avi"}));
    EXPECT_EQ(selection.currentIndex().row(), 2);
    EXPECT_EQ(model.MoveDown(2), 3);
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "3.avi", "2.avi"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model.HandleAt(model.RowOf(handles[i])), handles[i]);
    }
}

TEST_F(JobList, ClearAsksAndIsRefusedWhileWorkersRun) {
    EXPECT_FALSE(model.CanClear());
    Fill(3);
    int live = 1;
    model.SetWorkerCounter([&live] { return live; });
    EXPECT_TRUE(model.AnyWorkerRunning());
    EXPECT_FALSE(model.CanClear());
    EXPECT_EQ(model.ClearAll(Answer(true)), 0);
    EXPECT_TRUE(questions.isEmpty());

    live = 0;
    EXPECT_TRUE(model.CanClear());
    EXPECT_EQ(model.ClearAll(Answer(false)), 0);
    EXPECT_EQ(questions, QStringList{"Are you sure you want to remove all items from the list?"});
    EXPECT_EQ(model.Count(), 3);

    // A row whose worker has not yet been detached stays.
    model.SetJobWorker(handles[0], DummyWorker());
    EXPECT_EQ(model.ClearAll(Answer(true)), 2);
    EXPECT_EQ(Names(), QStringList{"0.avi"});
}

TEST_F(JobList, WithoutACounterAttachedWorkersCount) {
    Fill(2);
    EXPECT_FALSE(model.AnyWorkerRunning());
    model.SetJobWorker(handles[1], DummyWorker());
    EXPECT_TRUE(model.AnyWorkerRunning());
    model.SetJobWorker(handles[1], nullptr);
    EXPECT_FALSE(model.AnyWorkerRunning());
}

TEST_F(JobList, SelectionHelpers) {
    Fill(4);
    QItemSelectionModel selection(&model);
    selection.select(model.index(3, 2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(SelectedJobRows(selection), QList<int>({3, 1}));

    SelectAllJobs(selection);
    QList<int> all = SelectedJobRows(selection);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, QList<int>({0, 1, 2, 3}));

    ClearJobSelection(selection);
    EXPECT_TRUE(SelectedJobRows(selection).isEmpty());
}
