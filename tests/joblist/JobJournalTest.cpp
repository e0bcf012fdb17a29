/*
 * Checks how a job list is kept in an XML file and brought back from it. A TJobJournal is tied to
 * a model, a path and a function that tells whether keeping is on; it gathers changes into one
 * delayed write, Flush writes what waits and Close writes a last time. RestoreJobJournal goes the
 * other way: it fills a model from the file, turns interrupted states into ones that can be
 * started again and deletes leftover output. A file it can't read is renamed and reported, with no
 * row added.
 */
#include "joblist/JobJournal.h"
#include "EventLoopWait.h"
#include "JobListTestUtil.h"
#include "engine/VideoConverter.h"
#include "joblist/BatchXml.h"
#include "joblist/JobListModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own folder and model. Journals are made inside the test bodies, so they are
// destroyed before the model they watch.
class JobJournal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    QString JournalPath() const { return Path(QStringLiteral("Queue.xml")); }

    // A failed open ends just this helper, not the calling test, though the test is still marked
    // as failed. The QFile closes when it goes out of scope, so the bytes are on disk when the
    // caller continues.
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that can't be opened reads as empty, so a comparison with expected bytes fails
    // instead of crashing.
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Adds a job in the state, with the record's fields as the callback sets them.
    TJobHandle Add(TJobListModel& model, const QString& name, TJobState state,
                   const std::function<void(TTreeViewRecord&)>& fill = {}) const {
        const TJobHandle handle = model.AddRecordToList(MakeRecord(Path(name)));
        model.SetJobStatus(handle, state);
        if (fill) {
            // The callback writes into the record directly, after the state is set, so these
            // fields bypass the setters of the model. An error text put in this way leaves the
            // state as it was given.
            fill(*model.Record(handle));
        }
        return handle;
    }

    QTemporaryDir dir;
    TJobListModel model{EnglishTexts()};
};

TEST_F(JobJournal, BurstOfChangesIsWrittenOnceAndWhole) {
    TJobJournal journal(model, JournalPath(), [] { return true; });
    int writes = 0;
    QObject::connect(&journal, &TJobJournal::Written, [&writes] { ++writes; });

    const TJobHandle first = Add(model, "a.avi", TJobState::Ready);
    Add(model, "b.avi", TJobState::Ready);
    model.SetJobUnfinishedOutput(first, Path("quorell-unfinished-0A1B2C3D.mp4"));
    model.SetJobStatus(first, TJobState::Converting);
    // No Flush is called, so the journal must write by itself. Six model calls came before: two in
    // each Add, then the unfinished output and the new state. They have to end in a single write.
    ASSERT_TRUE(WaitUntil([&] { return writes > 0; }, 10000));
    EXPECT_EQ(writes, 1);

    // The one write holds every change of the burst.
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    TBatchXmlExtras extras;
    ASSERT_TRUE(ParseBatchXML(QString::fromUtf8(Read(JournalPath())), records, nullptr, &extras));
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(extras.RowAttributes[0].value("State"), "Converting");
    EXPECT_EQ(extras.RowAttributes[0].value("Unfinished"), Path("quorell-unfinished-0A1B2C3D.mp4"));
    EXPECT_EQ(extras.RowAttributes[1].value("State"), "Ready");
    // Replaced whole: nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Queue.xml"});

    // Nothing waits now, and progress is no change to keep.
    model.SetJobProgress(first, 40);
    // Sends the waiting progress change to the listeners now, so that the Flush after it would
    // write a second time if the journal took progress for a change.
    model.FlushProgress();
    journal.Flush();
    EXPECT_EQ(writes, 1);

    // Close writes the list as it is, and nothing is written after it.
    model.SetJobStatus(first, TJobState::Done);
    journal.Close();
    EXPECT_EQ(writes, 2);
    model.SetJobStatus(first, TJobState::Failed);
    journal.Flush();
    EXPECT_EQ(writes, 2);
    // The Failed state set after Close must not reach the file, which still holds the state from
    // the moment of closing.
    EXPECT_TRUE(Read(JournalPath()).contains("State=\"Done\""));
}

TEST_F(JobJournal, NothingIsWrittenWhileTheSettingIsOff) {
    // The journals read this flag through a reference, so it has to outlive both of them.
    bool enabled = false;
    {
        TJobJournal journal(model, JournalPath(), [&enabled] { return enabled; });
        Add(model, "a.avi", TJobState::Ready);
        journal.Flush();
        journal.Close();
        EXPECT_FALSE(QFileInfo::exists(JournalPath()));
    }
    // Turned on, the next write keeps the list again.
    enabled = true;
    TJobJournal journal(model, JournalPath(), [&enabled] { return enabled; });
    // This journal has seen no change of the model since it was made, yet Close writes the list.
    journal.Close();
    EXPECT_TRUE(QFileInfo::exists(JournalPath()));
}

TEST_F(JobJournal, WriteFailureIsToldOnceAndNeverThrown) {
    // The folder does not exist, so the file can't be created and the writes fail until mkdir
    // below.
    TJobJournal journal(model, Path("missing/Queue.xml"), [] { return true; });
    QStringList told;
    QObject::connect(&journal, &TJobJournal::WriteFailed,
                     [&told](const QString& problem) { told << problem; });
    Add(model, "a.avi", TJobState::Ready);
    EXPECT_NO_THROW(journal.Flush());
    Add(model, "b.avi", TJobState::Ready);
    EXPECT_NO_THROW(journal.Flush());
    // Both Flush calls fail, but the signal comes for the first alone; WriteProblem keeps its text
    // until a write succeeds.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(Path("missing/Queue.xml"))) << told[0].toStdString();
    EXPECT_EQ(journal.WriteProblem(), told[0]);

    // Written again once the folder is there.
    ASSERT_TRUE(QDir(dir.path()).mkdir("missing"));
    journal.Close();
    EXPECT_TRUE(journal.WriteProblem().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Path("missing/Queue.xml")));
}

TEST_F(JobJournal, StatesComeBackInOrderAndUnfinishedFilesGo) {
    // Files a job was writing: its unfinished output, the first pass's statistics and the output
    // kept aside while a target size is corrected.
    const QString unfinished = Path("quorell-unfinished-0A1B2C3D.mp4");
    // The journal stores just the path of the unfinished output. The names of the three other
    // files are derived from it, and the restore has to find and delete them as well.
    const QStringList written = UnfinishedFilesOf(unfinished);
    ASSERT_EQ(written.size(), 4);
    for (const QString& file : written) {
        Write(file, "part");
    }
    const QString pausedUnfinished = Path("quorell-unfinished-11111111.mp4");
    Write(pausedUnfinished, "part");
    // A file a journal names but the program did not name so: never removed.
    const QString foreign = Path("holiday.mp4");
    Write(foreign, "precious");

    struct Case {
        const char* Name;
        TJobState Saved;
        TJobState Restored;
        QString Unfinished;
    };
    // Jobs that were converting, paused or queued come back as Ready, and one that was being
    // stopped counts as stopped. Done, Failed, Terminated and Ready stay as they were. The last
    // row names a foreign file to show that the path is dropped from the record while the file
    // stays.
    const std::vector<Case> cases{
        {"done.avi", TJobState::Done, TJobState::Done, {}},
        {"converting.avi", TJobState::Converting, TJobState::Ready, unfinished},
        {"failed.avi", TJobState::Failed, TJobState::Failed, {}},
        {"paused.avi", TJobState::Paused, TJobState::Ready, pausedUnfinished},
        {"queued.avi", TJobState::Queued, TJobState::Ready, {}},
        {"stopping.avi", TJobState::Terminating, TJobState::Terminated, {}},
        {"stopped.avi", TJobState::Terminated, TJobState::Terminated, {}},
        {"ready.avi", TJobState::Ready, TJobState::Ready, foreign},
    };
    for (const Case& c : cases) {
        Add(model, c.Name, c.Saved, [&](TTreeViewRecord& record) {
            record.UnfinishedOutput = c.Unfinished;
            if (c.Saved == TJobState::Done) {
                record.OutputFile = Path("done.mp4");
            }
            if (c.Saved == TJobState::Failed) {
                // XML parsers turn a raw line break inside an attribute into a space, so this text
                // comes back whole only if the breaks are written as character references.
                record.Error = "Encoding failed\r\nno space";
            }
        });
    }
    // The text is made without a TJobJournal, so no delayed write can replace the file before it
    // is restored into a second model.
    Write(JournalPath(), JobJournalText(model).toUtf8());

    TJobListModel restored{EnglishTexts()};
    const TJournalRestore result = RestoreJobJournal(restored, JournalPath());
    EXPECT_TRUE(result.Problem.isEmpty()) << result.Problem.toStdString();
    // Must hold before the loop, which uses the row number as an index into the cases.
    ASSERT_EQ(result.Restored, static_cast<int>(cases.size()));
    for (int row = 0; row < restored.Count(); ++row) {
        const Case& c = cases[static_cast<size_t>(row)];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(restored.RecordAt(row)->Filename, Path(c.Name));
        EXPECT_EQ(restored.StatusAt(row), c.Restored);
        EXPECT_TRUE(restored.RecordAt(row)->UnfinishedOutput.isEmpty());
    }
    EXPECT_EQ(restored.RecordAt(0)->OutputFile, Path("done.mp4"));
    EXPECT_EQ(restored.ProgressAt(0), 100);
    EXPECT_EQ(restored.RecordAt(2)->Error, "Encoding failed\r\nno space");
    // For the paused job just the output itself was created. The restore must cope with its
    // companion files being absent, and the empty Problem above shows that it does.
    for (const QString& file : written + QStringList{pausedUnfinished}) {
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    }
    EXPECT_EQ(Read(foreign), "precious");
}

TEST_F(JobJournal, StateByNameOutlivesALanguageChange) {
    // Status texts of another language name no state; the journal's own attribute does.
    Write(JournalPath(),
          "\xEF\xBB\xBF<Data>\r\n"
          "<Row Filename=\"/v/a.avi\" Status=\"Fertig\" Converted=\"0\" Error=\"\" Duration=\"\" "
          "DurationMSec=\"0\" FramesCount=\"0\" VideoCodec=\"\" FrameWidth=\"0\" FrameHeight=\"0\" "
          "FrameSize=\"\" VideoBitrate=\"0\" FPS=\"0\" AudioCodec=\"\" AudioSamplingRate=\"0\" "
          "Stereo=\"0\" Mono=\"0\" State=\"Done\" OutputFile=\"/o/a.mp4\"/>\r\n"
          "</Data>\r\n");
    // The row spells out the full set of attributes because a row with a file name alone is
    // refused, as the next test shows. "Fertig" matches no English status text, so Done can come
    // only from State.
    ASSERT_EQ(RestoreJobJournal(model, JournalPath()).Restored, 1);
    EXPECT_EQ(model.StatusAt(0), TJobState::Done);
    EXPECT_EQ(model.StatusTextAt(0), model.StatusText(TJobState::Done));
    EXPECT_EQ(model.RecordAt(0)->OutputFile, "/o/a.mp4");
}

TEST_F(JobJournal, UnreadableJournalIsSetAsideWhole) {
    // The bytes fail at different stages: the XML is not well formed, the root element is another
    // one, the row lacks attributes, or the bytes FF and FE appear, which are not valid in UTF-8.
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"broken XML", "<Data><Row Filename=\"/v/a.avi\"</Data>"},
        {"wrong root", "<Settings><Row/></Settings>"},
        {"row without its attributes", "<Data><Row Filename=\"/v/a.avi\"/></Data>"},
        {"not text", "\xEF\xBB\xBF<Data>\xFF\xFE</Data>"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        QTemporaryDir folder;
        const QString path = folder.filePath("Queue.xml");
        Write(path, bytes);
        TJobListModel jobs{EnglishTexts()};
        const TJournalRestore result = RestoreJobJournal(jobs, path);
        EXPECT_EQ(result.Restored, 0);
        EXPECT_EQ(jobs.Count(), 0);
        EXPECT_FALSE(result.Problem.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(QFileInfo(result.SetAsideAs)
                        .fileName()
                        .contains(QRegularExpression("^Queue\\.xml\\.broken-\\d{8}-\\d{6}$")))
            << result.SetAsideAs.toStdString();
        // The file is renamed, not rewritten, so its content can still be examined byte for byte.
        EXPECT_EQ(Read(result.SetAsideAs), bytes);
    }
}

TEST_F(JobJournal, NoJournalRestoresNothing) {
    const TJournalRestore result = RestoreJobJournal(model, JournalPath());
    EXPECT_EQ(result.Restored, 0);
    // A missing file is the normal case of a first start and must not be reported as a problem.
    EXPECT_TRUE(result.Problem.isEmpty());
    EXPECT_EQ(model.Count(), 0);
}

} // namespace
