/*
 * Checks the table model of the job list together with the run progress and the selection helpers
 * that read it. Tests add records with AddRecordToList and keep the returned handles; state,
 * error, progress, rate and estimate are then set by handle, while removing and moving work on
 * rows. A job's state is held apart from its translated text, and the text is written back into
 * the record by RefreshRecordStatuses. Whether a job has a worker is asked through functions given
 * to the model. State changes reach views at once, progress is gathered until a flush or a timer.
 */
#include "joblist/JobListModel.h"
#include "JobListTestUtil.h"
#include "joblist/JobSelection.h"
#include "joblist/RunProgress.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QItemSelectionModel>
#include <QSet>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A list of jobs "0.avi", "1.avi", ... whose signals are checked by Qt's model tester.
class JobList : public ::testing::Test {
protected:
    // The tests compare English texts and derive states from them, so they stop here if the
    // language could not be loaded.
    void SetUp() override { ASSERT_EQ(EnglishTexts().Text("cSOK"), "OK"); }

    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            // The handle at index i belongs to "i.avi" for the whole test. After a move or removal
            // this index is no longer the row, so use RowOf to find the row.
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

    // Rows whose job counts as having a worker.
    void GiveWorkers(std::initializer_list<TJobHandle> jobs) {
        for (TJobHandle job : jobs) {
            busy.insert(job);
        }
        // Gives the model a function that looks into busy at the time of the call, so a later
        // change of busy counts without setting the function again. No counter of running workers
        // is given here.
        model.SetWorkerQueries([this](TJobHandle job) { return busy.contains(job); });
    }

    // A confirmation that answers as told and counts the questions.
    TJobListModel::TConfirm Answer(bool yes) {
        // The questions list grows with each question asked, so an empty list proves that the
        // model acted without asking.
        return [this, yes](const QString& question) {
            questions << question;
            return yes;
        };
    }

    TJobListModel model{EnglishTexts()};
    // Declared after the model so that it is destroyed first. It checks the model's signals and
    // indexes during each test, and in Fatal mode a broken rule ends the test program.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<TJobHandle> handles;
    QSet<TJobHandle> busy;
    QStringList questions;
};

} // namespace

TEST_F(JobList, RowCellsComeFromTheRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip one.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    // The file must be closed before the record is added, because the model measures its size when
    // the row is made and unwritten bytes would be missing.
    file.close();

    auto record = MakeRecord(path, "Ready");
    record->VideoInfo.FrameSize = "640x480";
    // In milliseconds: 3723 seconds are 1 hour, 2 minutes and 3 seconds, and the remaining 999 ms
    // are cut off, not rounded up, which gives "01:02:03".
    record->VideoInfo.DurationMSec = 3723'999;
    const TJobHandle handle = model.AddRecordToList(std::move(record));
    model.AddRecordToList(MakeRecord(dir.filePath("gone.avi"))); // no file, no media information

    const auto cell = [this](int row, int column) { return model.index(row, column).data(); };
    EXPECT_EQ(cell(0, TreeListColFilename).toString(), "clip one.mp4");
    EXPECT_EQ(cell(0, TreeListColFrameSize).toString(), "640x480");
    EXPECT_EQ(cell(0, TreeListColDuration).toString(), "01:02:03");
    // A job without progress answers with an invalid value and not with 0, so a view can tell "not
    // started" from "at the beginning".
    EXPECT_FALSE(cell(0, TreeListColProgress).isValid());
    EXPECT_EQ(cell(0, TreeListColStatus).toString(), "Ready");
    EXPECT_EQ(cell(0, TreeListColFileSize).toString(), "2.0 Kb");
    // The values beside the texts, in every column.
    for (int column = 0; column < JobColumnCount; ++column) {
        const QModelIndex job = model.index(0, column);
        EXPECT_EQ(job.data(TJobListModel::JobHandleRole).toULongLong(), handle);
        EXPECT_EQ(job.data(TJobListModel::StatusRole).toInt(), int(TJobState::Ready));
        EXPECT_EQ(job.data(TJobListModel::ProgressRole).toInt(), TJobListModel::NoProgress);
        EXPECT_EQ(job.data(TJobListModel::ErrorRole).toString(), "");
    }

    // A missing file and missing media information give an empty frame size but zero values for
    // duration and file size, and no failure.
    EXPECT_EQ(cell(1, TreeListColFrameSize).toString(), "");
    EXPECT_EQ(cell(1, TreeListColDuration).toString(), "00:00:00");
    EXPECT_EQ(cell(1, TreeListColStatus).toString(), "");
    EXPECT_EQ(cell(1, TreeListColFileSize).toString(), "0 bytes");

    // The size is measured once, when the row is made.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(cell(0, TreeListColFileSize).toString(), "2.0 Kb");

    const QStringList captions{"Filename", "Width / Height", "Duration",      "Progress",
                               "Status",   "File size",      "Estimated size"};
    for (int column = 0; column < JobColumnCount; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), captions[column]);
    }
}

TEST_F(JobList, StoredStatusTextGivesTheStateOnlyWhenExact) {
    struct Case {
        const char* status;
        int progress;
        TJobState state;
    };
    // Progress is read from the stored text in any letter case, while the state needs the exact
    // text: "ok" gives 100 percent but no state. Each case adds one row, so the position in this
    // table is also the row number used further down, where 1 is "ok" and 6 is "Fertig".
    const Case cases[] = {
        {"OK", 100, TJobState::Done},
        {"ok", 100, TJobState::None},
        {"Ok", 100, TJobState::None},
        {"Ready", TJobListModel::NoProgress, TJobState::Ready},
        {"Error", TJobListModel::NoProgress, TJobState::Failed},
        {"error", TJobListModel::NoProgress, TJobState::None},
        {"Fertig", TJobListModel::NoProgress, TJobState::None},
        {"", TJobListModel::NoProgress, TJobState::None},
    };
    for (const Case& c : cases) {
        const TJobHandle handle = model.AddRecordToList(MakeRecord("/v/a.avi", c.status));
        const int row = model.RowOf(handle);
        EXPECT_EQ(model.ProgressAt(row), c.progress) << c.status;
        EXPECT_EQ(model.StatusAt(row), c.state) << c.status;
        EXPECT_EQ(model.StatusTextAt(row), c.status) << "the cell keeps the stored letters";
    }
    EXPECT_TRUE(model.HasErrors()); // the exact Error text only

    // A text that names no state is saved as it came, until the job's state changes.
    model.RefreshRecordStatuses();
    EXPECT_EQ(model.RecordAt(1)->Status, "ok");
    // Row 1 has no state already, but setting None again still discards the stored letters. From
    // then on the cell and the saved record are empty.
    model.SetJobStatus(model.HandleAt(1), TJobState::None);
    EXPECT_EQ(model.StatusTextAt(1), "");
    model.SetJobStatus(model.HandleAt(6), TJobState::Queued);
    EXPECT_EQ(model.StatusTextAt(6), "Queued");
    model.RefreshRecordStatuses();
    EXPECT_EQ(model.RecordAt(1)->Status, "");
    EXPECT_EQ(model.RecordAt(6)->Status, "Queued");
}

TEST_F(JobList, StatusErrorAndProgressByHandle) {
    Fill(3);
    EXPECT_FALSE(model.HasErrors());
    EXPECT_TRUE(model.AnyJobNotConverted());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetJobStatus(handles[1], TJobState::Converting);
    // Setting an error also moves the job to Failed, so no separate call of SetJobStatus is
    // needed.
    model.SetJobError(handles[1], "line 1\nline 2");
    EXPECT_EQ(model.RecordAt(1)->Error, "line 1\nline 2");
    EXPECT_EQ(model.StatusAt(1), TJobState::Failed);
    EXPECT_EQ(model.index(1, TreeListColStatus).data().toString(), "Error");
    EXPECT_EQ(model.index(1, 0).data(TJobListModel::ErrorRole).toString(), "line 1\nline 2");
    EXPECT_TRUE(model.HasErrors());
    ASSERT_FALSE(changed.isEmpty());
    // Views hear of the new values in the whole row.
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal[0].toModelIndex(), model.index(1, 0));
        EXPECT_EQ(signal[1].toModelIndex(), model.index(1, JobColumnCount - 1));
    }
    model.SetJobStatus(handles[1], TJobState::None);
    // The answer depends on the present state, so a job that leaves Failed no longer counts as an
    // error.
    EXPECT_FALSE(model.HasErrors());
    EXPECT_EQ(model.StatusTextAt(1), "");

    model.SetJobProgress(handles[2], 42);
    EXPECT_EQ(model.ProgressAt(2), 42);
    // Values are limited to the range 0 to 100: 255 is kept as 100 and -5 as 0.
    model.SetJobProgress(handles[2], 255);
    EXPECT_EQ(model.ProgressAt(2), 100);
    model.SetJobProgress(handles[2], -5);
    EXPECT_EQ(model.ProgressAt(2), 0);

    for (int row = 0; row < model.Count(); ++row) {
        model.SetJobStatus(model.HandleAt(row), TJobState::Done);
    }
    EXPECT_FALSE(model.AnyJobNotConverted());
}

TEST_F(JobList, WhatAStartDoesWithEachStreamIsTheNamesAndStatusesToolTip) {
    Fill(2);
    const auto tip = [&](int row, int column) {
        return model.index(row, column).data(Qt::ToolTipRole).toString();
    };
    // The lines are joined with a line break and shown in the name and status columns alike. An
    // empty list takes the tool tip away again.
    model.SetJobStreams(handles[1], {"video copied: h264", "audio encoded: flac"});
    EXPECT_EQ(tip(1, TreeListColFilename), "video copied: h264\naudio encoded: flac");
    EXPECT_EQ(tip(1, TreeListColStatus), tip(1, TreeListColFilename));
    EXPECT_EQ(tip(0, TreeListColFilename), "");
    model.SetJobStreams(handles[1], {});
    EXPECT_EQ(tip(1, TreeListColFilename), "");
}

TEST_F(JobList, RateIsShownOnlyWhileAJobConverts) {
    Fill(1);
    const TJobHandle job = handles[0];
    const QModelIndex cell = model.index(0, TreeListColProgress);
    const auto timeLeft = [&] { return cell.data(TJobListModel::TimeLeftRole).toString(); };
    const auto tip = [&] { return cell.data(Qt::ToolTipRole).toString(); };

    model.SetJobStatus(job, TJobState::Converting);
    // Without an estimate the time left is empty and its line is missing from the tool tip, while
    // the speed is still shown.
    model.SetJobRate(job, {2.5, TJobRate::NoEstimate});
    EXPECT_EQ(timeLeft(), "");
    EXPECT_EQ(tip(), "Speed: 2.50x");
    // 83000 ms are 83 seconds, shown as 1:23. Hours appear when needed: 3725000 ms below are 3725
    // seconds, or 1:02:05. The speed has two decimals at 2.5 and none at 123.4.
    model.SetJobRate(job, {2.5, 83000});
    EXPECT_EQ(timeLeft(), "1:23");
    EXPECT_EQ(tip(), "Time left: 1:23\nSpeed: 2.50x");
    model.SetJobRate(job, {123.4, 3725000});
    EXPECT_EQ(timeLeft(), "1:02:05");
    EXPECT_EQ(tip(), "Time left: 1:02:05\nSpeed: 123x");
    // The rate belongs to the progress cell; the status cell of the same row has no tool tip from
    // it.
    EXPECT_FALSE(model.index(0, TreeListColStatus).data(Qt::ToolTipRole).isValid());

    // Kept but not shown while paused; forgotten when the job ends.
    model.SetJobStatus(job, TJobState::Paused);
    EXPECT_EQ(timeLeft(), "");
    EXPECT_EQ(tip(), "");
    model.SetJobStatus(job, TJobState::Converting);
    EXPECT_EQ(timeLeft(), "1:02:05");
    model.SetJobStatus(job, TJobState::Done);
    // Reaching Done resets the stored rate to its default, so a job started again would not begin
    // with old numbers.
    EXPECT_EQ(model.JobRate(job), TJobRate());
    // A rate that arrives after the end shows nothing.
    model.SetJobRate(job, {1.0, 5000});
    EXPECT_EQ(timeLeft(), "");
    model.SetJobRate(0, {1.0, 5000}); // no such row: ignored
}

TEST_F(JobList, RunProgressCountsTheJobsOfTheRun) {
    Fill(5);
    TRunProgress run;
    // NoRun is a value of its own, distinct from 0, which a run with jobs reports before any work
    // is done.
    EXPECT_EQ(run.OverallPercent(model), TRunProgress::NoRun);
    run.Begin();
    EXPECT_EQ(run.OverallPercent(model), TRunProgress::NoRun) << "a run without jobs";
    for (size_t i = 0; i < 4; ++i) {
        run.Add(handles[i]); // the fifth row is not part of the run
    }
    EXPECT_EQ(run.OverallPercent(model), 0);
    model.SetJobStatus(handles[0], TJobState::Done);
    model.SetJobStatus(handles[1], TJobState::Converting);
    model.SetJobProgress(handles[1], 50);
    model.SetJobStatus(handles[2], TJobState::Queued);
    // This row was not added to the run, so its failure must change neither the percentage nor the
    // counts.
    model.SetJobStatus(handles[4], TJobState::Failed);
    EXPECT_EQ(run.OverallPercent(model), 37); // (100 + 50 + 0 + 0) / 4, rounded down
    model.SetJobStatus(handles[2], TJobState::Converting);
    model.SetJobError(handles[2], "broken");
    model.SetJobStatus(handles[3], TJobState::Terminated);
    model.SetJobProgress(handles[1], 99);
    // Failed and stopped jobs are left out of both sum and divisor, so two remain: (100 + 99) / 2
    // is 99.5, rounded down to 99.
    EXPECT_EQ(run.OverallPercent(model), 99);
    EXPECT_EQ(run.Counts(model), (TRunCounts{1, 1}));

    // A deleted row leaves the run.
    ASSERT_EQ(model.RemoveSelected({1}, Answer(true)), 1);
    // Row 1 was the converting job. With it gone the done job is the last one that has a share, so
    // the result is 100 / 1. The counts stay the same, as a job still at work is in neither of
    // them.
    EXPECT_EQ(run.OverallPercent(model), 100);
    run.End();
    EXPECT_EQ(run.OverallPercent(model), TRunProgress::NoRun);
    // End removes the percentage but keeps the counts, so a summary can still be read after the
    // run.
    EXPECT_EQ(run.Counts(model), (TRunCounts{1, 1}));
}

TEST_F(JobList, RunProgressAgreesWithTheRows) {
    Fill(3);
    TRunProgress run;
    run.Begin();
    for (TJobHandle job : handles) {
        run.Add(job);
    }
    for (size_t i = 0; i < 2; ++i) {
        model.SetJobStatus(handles[i], TJobState::Paused);
        model.SetJobProgress(handles[i], 13);
    }
    // A job that failed has nothing left to do and no finished work to show.
    model.SetJobStatus(handles[2], TJobState::Converting);
    model.SetJobError(handles[2], "broken");
    // (13 + 13) / 2 is 13. If the failed job counted as 0, the result would be 26 / 3, shown as 8;
    // if it counted as 100, it would be 42.
    EXPECT_EQ(run.OverallPercent(model), 13);
    model.SetJobStatus(handles[2], TJobState::Terminated);
    EXPECT_EQ(run.OverallPercent(model), 13);
    model.SetJobStatus(handles[2], TJobState::Done);
    EXPECT_EQ(run.OverallPercent(model), 42); // (13 + 13 + 100) / 3
    model.SetJobStatus(handles[0], TJobState::Converting);
    model.SetJobError(handles[0], "broken");
    model.SetJobStatus(handles[1], TJobState::Converting);
    model.SetJobError(handles[1], "broken");
    // The two failed jobs drop out and the done one remains alone, so the result is 100 / 1
    // although two thirds of the run failed.
    EXPECT_EQ(run.OverallPercent(model), 100);
}

TEST_F(JobList, MessagesForDeletedRowsAreIgnored) {
    Fill(3);
    // Kept beyond the removal to play the part of a message that arrives late for a job that has
    // been deleted.
    const TJobHandle gone = handles[1];
    ASSERT_EQ(model.RemoveSelected({1}, Answer(true)), 1);

    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    model.SetJobProgress(gone, 50);
    model.SetJobProgress(0, 50); // a message without a row
    model.SetJobStatus(gone, TJobState::Done);
    model.SetJobError(gone, "failed");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.RowOf(gone), -1);
    // Callers must expect null for a deleted job, so a pointer from Record has to be checked
    // before use whenever the row may be gone.
    EXPECT_EQ(model.Record(gone), nullptr);
    EXPECT_EQ(model.JobStatus(gone), TJobState::None);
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
    // The confirmation would say no, so the removal can succeed only if it is not asked.
    EXPECT_EQ(model.RemoveSelected({2}, Answer(false)), 1);
    EXPECT_TRUE(questions.isEmpty()) << "a single row goes without asking";
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "3.avi"}));

    EXPECT_EQ(model.RemoveSelected({0, 2}, Answer(false)), 0);
    EXPECT_EQ(questions,
              QStringList{"Are you sure you want to remove selected items from the list?"});
    EXPECT_EQ(model.Count(), 3) << "No keeps every row";

    // The order of the rows does not matter and a repeated row counts once: rows 0 and 2 are
    // removed, and the result is 2, not 3.
    EXPECT_EQ(model.RemoveSelected({2, 0, 2}, Answer(true)), 2);
    EXPECT_EQ(Names(), QStringList{"1.avi"});

    EXPECT_EQ(model.RemoveSelected({}, Answer(true)), 0);
    // A row beyond the end is ignored. The result is 0 and the list stays as it is.
    EXPECT_EQ(model.RemoveSelected({7}, Answer(true)), 0);
    EXPECT_EQ(model.Count(), 1);
}

TEST_F(JobList, RemoveSkipsRowsWithAWorker) {
    Fill(5);
    GiveWorkers({handles[1], handles[3]});
    EXPECT_TRUE(model.HasWorker(handles[1]));

    // Removal is possible as soon as one of the given rows is free; it is refused when each of
    // them has a worker.
    EXPECT_FALSE(model.CanRemove({1, 3}));
    EXPECT_TRUE(model.CanRemove({1, 2}));
    // Rows 1 and 3 have workers and stay, rows 2 and 4 go. The result counts the rows removed, not
    // the rows asked for.
    EXPECT_EQ(model.RemoveSelected({1, 2, 3, 4}, Answer(true)), 2);
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "3.avi"}));
    EXPECT_EQ(model.RowOf(handles[3]), 2);
    EXPECT_TRUE(model.HasWorkerAt(2));
}

TEST_F(JobList, MoveActsOnTheFocusedRowOnly) {
    Fill(4);
    GiveWorkers({handles[2]});
    EXPECT_FALSE(model.CanMoveUp(0));
    EXPECT_TRUE(model.CanMoveDown(0));
    EXPECT_TRUE(model.CanMoveUp(3));
    EXPECT_FALSE(model.CanMoveDown(3));
    // Row -1 is what an invalid index gives, so a list without a focused row allows no move.
    EXPECT_FALSE(model.CanMoveUp(-1));
    EXPECT_FALSE(model.CanMoveDown(-1));
    // A successful move returns the new row and an impossible one returns -1, leaving the order
    // alone.
    EXPECT_EQ(model.MoveUp(0), -1);
    EXPECT_EQ(model.MoveDown(3), -1);

    // Rows 1 to 3 selected, row 2 focused: only row 2 moves, with its record and worker.
    QItemSelectionModel selection(&model);
    selection.select(QItemSelection(model.index(1, 0), model.index(3, 0)),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
    // A worker does not keep a row from being moved, unlike removal. Rows 1 and 3 are selected
    // too, but their order changes just because row 2 passes one of them.
    EXPECT_EQ(model.MoveUp(selection.currentIndex().row()), 1);
    EXPECT_EQ(Names(), QStringList({"0.avi", "2.avi", "1.avi", "3.avi"}));
    // The current index is a persistent one, so it follows if the model announces a row move; a
    // model reset would lose it.
    EXPECT_EQ(selection.currentIndex().row(), 1) << "the focus follows the row";
    EXPECT_EQ(model.RowOf(handles[2]), 1);
    EXPECT_TRUE(model.HasWorkerAt(1));

    EXPECT_EQ(model.MoveDown(selection.currentIndex().row()), 2);
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "2.avi", "3.avi"}));
    EXPECT_EQ(selection.currentIndex().row(), 2);
    EXPECT_EQ(model.MoveDown(2), 3);
    EXPECT_EQ(Names(), QStringList({"0.avi", "1.avi", "3.avi", "2.avi"}));
    // Checks that handle and row still agree in both directions after the three moves.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model.HandleAt(model.RowOf(handles[i])), handles[i]);
    }
}

TEST_F(JobList, ClearAsksAndIsRefusedWhileWorkersRun) {
    // An empty list offers nothing to clear, even without workers.
    EXPECT_FALSE(model.CanClear());
    Fill(3);
    int live = 1;
    // The second function counts the running workers. While it answers above zero, the whole list
    // is protected, even though busy is empty and no row has a worker of its own.
    model.SetWorkerQueries([this](TJobHandle job) { return busy.contains(job); },
                           [&live] { return live; });
    EXPECT_TRUE(model.AnyWorkerRunning());
    EXPECT_FALSE(model.CanClear());
    EXPECT_EQ(model.ClearAll(Answer(true)), 0);
    // The refusal comes before the question, so the user is not asked about something that would
    // then not happen.
    EXPECT_TRUE(questions.isEmpty());

    live = 0;
    EXPECT_TRUE(model.CanClear());
    EXPECT_EQ(model.ClearAll(Answer(false)), 0);
    EXPECT_EQ(questions, QStringList{"Are you sure you want to remove all items from the list?"});
    EXPECT_EQ(model.Count(), 3);

    // A row whose worker has not yet been detached stays.
    busy.insert(handles[0]);
    // The counter says 0, so clearing is allowed, but the row still in busy is passed over. Two of
    // the three rows go.
    EXPECT_EQ(model.ClearAll(Answer(true)), 2);
    EXPECT_EQ(Names(), QStringList{"0.avi"});
}

TEST_F(JobList, WithoutACounterJobsWithAWorkerCount) {
    Fill(2);
    EXPECT_FALSE(model.AnyWorkerRunning());
    EXPECT_FALSE(model.HasWorker(handles[1])); // nobody to ask: no worker anywhere
    // With the first function alone, the model finds out whether a worker is running by asking
    // about the jobs in the list.
    GiveWorkers({handles[1]});
    EXPECT_TRUE(model.AnyWorkerRunning());
    busy.clear();
    EXPECT_FALSE(model.AnyWorkerRunning());
}

TEST(JobListLanguage, StatesOutliveTheirTexts) {
    QTemporaryDir lang;
    ASSERT_TRUE(WriteLanguageFile(lang.path(), "A",
                                  {{"cSOK", "OK"}, {"cSError", "Error"}, {"cSReady", "Ready"}}));
    // This language lacks the texts for Error and Ready on purpose, so those states have to
    // survive without a text.
    ASSERT_TRUE(WriteLanguageFile(lang.path(), "B", {{"cSOK", "Fertig"}}));
    // Declared before the model, which reads its texts from this object again after the second
    // LoadLanguage, so it must live longer.
    TXMLLanguage texts(lang.path());
    ASSERT_TRUE(texts.LoadLanguage("A"));
    TJobListModel model(texts);
    const TJobHandle ok = model.AddRecordToList(MakeRecord("/v/a.avi", "OK"));
    const TJobHandle failed = model.AddRecordToList(MakeRecord("/v/b.avi", "Error"));
    const TJobHandle ready = model.AddRecordToList(MakeRecord("/v/c.avi", "Ready"));

    ASSERT_TRUE(texts.LoadLanguage("B"));
    // The spies start after the rows were added, so they count just the signals of Retranslate.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy captions(&model, &QAbstractItemModel::headerDataChanged);
    model.Retranslate();
    EXPECT_EQ(captions.size(), 1);
    // One signal covers the status cells from the first row to the last, instead of one signal for
    // each row.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, TreeListColStatus));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(2, TreeListColStatus));

    // The states stay; the texts are the new language's, empty where it has none.
    EXPECT_EQ(model.JobStatus(ok), TJobState::Done);
    EXPECT_EQ(model.JobStatus(failed), TJobState::Failed);
    EXPECT_EQ(model.JobStatus(ready), TJobState::Ready);
    EXPECT_EQ(model.StatusTextAt(0), "Fertig");
    EXPECT_EQ(model.StatusTextAt(1), "");
    EXPECT_TRUE(model.HasErrors());
    model.SetJobStatus(ok, TJobState::Converting);
    model.SetJobError(ok, "broken");
    // The state is set directly and not looked up by its text, so this works although the present
    // language has no word for Error.
    EXPECT_EQ(model.JobStatus(ok), TJobState::Failed);

    // A list saved now carries the new language's texts.
    model.RefreshRecordStatuses();
    // The job in row 0 has failed in the meantime, and this language has no text for that, so an
    // empty status is saved.
    EXPECT_EQ(model.RecordAt(0)->Status, "");
    EXPECT_EQ(model.RecordAt(2)->Status, "");
    model.SetJobStatus(failed, TJobState::Done);
    model.RefreshRecordStatuses();
    EXPECT_EQ(model.RecordAt(1)->Status, "Fertig");
}

TEST_F(JobList, SelectionHelpers) {
    Fill(4);
    QItemSelectionModel selection(&model);
    selection.select(model.index(3, 2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The rows come in the order in which they were selected, not sorted. Selecting by a cell in
    // column 2 counts like any other because Rows widens it to the whole row.
    EXPECT_EQ(SelectedJobRows(selection), QList<int>({3, 1}));

    SelectAllJobs(selection);
    QList<int> all = SelectedJobRows(selection);
    // The order after selecting everything is not part of the check, so the rows are sorted before
    // they are compared.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, QList<int>({0, 1, 2, 3}));

    ClearJobSelection(selection);
    EXPECT_TRUE(SelectedJobRows(selection).isEmpty());
}

namespace {

// Progress reaches views gathered: nothing per message, one change per changed row at a flush
// (or one for the column when most rows changed), while state changes are told at once.
TEST_F(JobList, ProgressIsToldToViewsGathered) {
    Fill(10);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (int percent = 1; percent <= 50; ++percent) {
        for (int job = 0; job < 3; ++job) {
            model.SetJobProgress(handles[static_cast<size_t>(job)], percent);
        }
    }
    // 150 progress messages for three jobs have come in, and the views have heard nothing yet.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.ProgressAt(2), 50) << "the value is kept at once";

    model.SetJobStatus(handles[4], TJobState::Paused);
    // The state change tells about its own row alone; the progress of rows 0 to 2 goes on waiting.
    EXPECT_EQ(changed.count(), 1) << "a state change is told at once";
    changed.clear();

    // A state change tells its row's waiting progress first, seen with the old state.
    int statusSeen = -1;
    const QMetaObject::Connection seen =
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first) {
            // Keeps the state seen at the first signal and ignores later ones. Since the signal is
            // handled directly, the model is read in the very moment of the change.
            if (statusSeen < 0) {
                statusSeen = first.data(TJobListModel::StatusRole).toInt();
            }
        });
    model.SetJobProgress(handles[5], 100);
    model.SetJobStatus(handles[5], TJobState::Done);
    QObject::disconnect(seen);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(5, TreeListColProgress));
    EXPECT_EQ(statusSeen, static_cast<int>(TJobState::Ready));
    changed.clear();

    ASSERT_EQ(model.RemoveSelected({1}, Answer(true)), 1); // a changed row deleted meanwhile
    model.FlushProgress();
    // Jobs 0, 1 and 2 had waiting progress and job 1 was deleted, so two signals remain. Job 2 has
    // moved up, so they are for rows 0 and 1.
    ASSERT_EQ(changed.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const QModelIndex cell = model.index(i, TreeListColProgress);
        EXPECT_EQ(changed[i][0].toModelIndex(), cell);
        EXPECT_EQ(changed[i][1].toModelIndex(), cell);
        EXPECT_EQ(cell.data().toInt(), 50);
    }
    changed.clear();
    model.FlushProgress();
    EXPECT_EQ(changed.count(), 0) << "nothing left to tell";

    // Most rows changed: one change over the column.
    for (int row = 1; row < 8; ++row) {
        model.SetJobProgress(model.HandleAt(row), 7);
    }
    model.FlushProgress();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, TreeListColProgress));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(7, TreeListColProgress));
    changed.clear();

    // Without a flush by hand the timer tells it.
    model.SetJobProgress(handles[0], 99);
    // The wait runs the event loop, which the timer needs in order to fire, and ends as soon as
    // the signal arrives, at the latest after five seconds.
    EXPECT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.count(), 1);
}

} // namespace

// The Estimated size cell shows the estimate (or the sampling mark) of a job waiting to be started,
// nothing in any other state; sorting reads the bytes, not the text.
TEST_F(JobList, EstimatedSizeOfReadyJobsSortsByBytes) {
    using TBasis = TSizeEstimate::TBasis;
    struct TCase {
        TJobState Status;
        TSizeEstimate Estimate;
        QString Text;
        qlonglong SortValue;
    };
    // Sizes use steps of 1000 and three digits: 12'345'678 bytes become 12.3 MB and 900'000 become
    // 900 KB. Samples with 0 bytes stands for sampling still under way and shows the mark. A job
    // without a state is treated like a ready one; for the other states the text is empty and the
    // sort value is 0.
    const TCase cases[] = {
        {TJobState::Ready, {TBasis::Bitrate, 12'345'678}, "≈ 12.3 MB", 12'345'678},
        {TJobState::Ready, {TBasis::Samples, 5'000'000}, "≈ 5.00 MB", 5'000'000},
        {TJobState::Ready, {TBasis::Target, 900'000}, "≈ 900 KB", 900'000},
        {TJobState::Ready, {TBasis::Samples, 0}, TJobListModel::SamplingText.toString(), 0},
        {TJobState::Ready, {TBasis::Unknown, 0}, "", 0},
        {TJobState::None, {TBasis::Bitrate, 3'000}, "≈ 3.00 KB", 3'000},
        {TJobState::Queued, {TBasis::Bitrate, 7'000'000}, "", 0},
        {TJobState::Converting, {TBasis::Bitrate, 7'000'000}, "", 0},
        {TJobState::Done, {TBasis::Bitrate, 7'000'000}, "", 0},
        {TJobState::Failed, {TBasis::Samples, 7'000'000}, "", 0},
    };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (const TCase& c : cases) {
        const TJobHandle job = model.AddRecordToList(MakeRecord("/v/clip.avi", "Ready"));
        model.SetJobStatus(job, c.Status);
        // Drops the signals of adding the row and setting its state, so that the next check sees
        // just what SetJobEstimate sends.
        changed.clear();
        model.SetJobEstimate(job, c.Estimate);
        // The estimate is kept in every state, also where the cell hides it.
        EXPECT_EQ(model.JobEstimate(job), c.Estimate);
        // A default estimate brings nothing new to the row, so no signal is demanded for it.
        if (c.Estimate != TSizeEstimate{}) {
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(changed[0][0].toModelIndex(),
                      model.index(model.RowOf(job), TreeListColEstimatedSize));
        }
        const QModelIndex cell = model.index(model.RowOf(job), TreeListColEstimatedSize);
        EXPECT_EQ(cell.data().toString(), c.Text) << JobStateName(c.Status);
        EXPECT_EQ(cell.data(TJobListModel::SortRole).toLongLong(), c.SortValue);
    }

    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(TJobListModel::SortRole);
    // Sorted by text, "≈ 900 KB" would come first in descending order, because 9 comes after 5 and
    // 1. By bytes it is the third, after 12.3 MB and 5.00 MB.
    sorted.sort(TreeListColEstimatedSize, Qt::DescendingOrder);
    QStringList order;
    // Three rows are enough to show the order; further down, the rows with the sort value 0 are
    // equal to one another.
    for (int row = 0; row < 3; ++row) {
        order << sorted.index(row, TreeListColEstimatedSize).data().toString();
    }
    EXPECT_EQ(order, (QStringList{"≈ 12.3 MB", "≈ 5.00 MB", "≈ 900 KB"}));
}
