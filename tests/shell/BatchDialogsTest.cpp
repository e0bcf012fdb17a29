/*
 * Saves and loads job lists through the file dialogs, and through LoadBatchFile, which takes a
 * path without asking. TScriptedDialogs plays the user: ChooseFiles names what the next file
 * dialog returns, and without it the dialog counts as cancelled; FileAsks, Boxes and Texts keep
 * what was asked and shown. The tests write a list into a temporary folder, read it into a
 * TJobListModel and compare rows, return values and messages. The English language is loaded
 * first, because the expected error text is taken from it.
 */
#include "shell/BatchDialogs.h"

#include "ScopedEnv.h"
#include "ScriptedDialogs.h"
#include "TestMedia.h"

#include "joblist/JobListModel.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class BatchDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(XMLLanguage().LoadLanguage(QStringLiteral("English")));
    }

    // No file is made, only a path is recorded. The 1500 ms is a mark that shows later whether a
    // form kept the media information. The model takes over the record.
    void AddJob(TJobListModel& jobs, const QString& name) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = home_.filePath(name);
        record->VideoInfo.DurationMSec = 1500;
        record->Status = jobs.StatusText(TJobState::Ready);
        jobs.AddRecordToList(std::move(record));
    }
    QString SaveFolder() const { return home_.filePath("data/Quorell/Save/"); }
    // Replaces an older file of that name. The content is complete on disk at return, as the QFile
    // closes when it goes out of scope.
    QString Write(const QString& name, const QByteArray& content) {
        const QString path = home_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Built before dataEnv_, which reads its path.
    QTemporaryDir home_;
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    TScriptedDialogs dialogs_;
    TJobListModel jobs_;
};

} // namespace

TEST_F(BatchDialogsTest, SavedListsLoadBackThroughTheDialogsInBothForms) {
    AddJob(jobs_, "first.avi");
    AddJob(jobs_, "second clip.mp4");
    for (const char* name : {"list.xml", "list.txt"}) {
        SCOPED_TRACE(name);
        const QString path = home_.filePath(name);
        dialogs_.ChooseFiles({path});
        ASSERT_TRUE(SaveBatchByDialog(nullptr, jobs_, dialogs_));
        ASSERT_TRUE(QFile::exists(path));
        // A copy, because it is compared again after the load has recorded an ask of its own.
        const TScriptedDialogs::TFileAsk save = dialogs_.FileAsks().last();
        EXPECT_EQ(save.Kind, TScriptedDialogs::TFileAsk::Save);
        EXPECT_EQ(save.DefaultSuffix, "xml");

        TJobListModel loaded;
        dialogs_.ChooseFiles({path});
        ASSERT_TRUE(LoadBatchByDialog(nullptr, loaded, dialogs_));
        const TScriptedDialogs::TFileAsk load = dialogs_.FileAsks().last();
        EXPECT_EQ(load.Kind, TScriptedDialogs::TFileAsk::Open);
        ASSERT_EQ(loaded.Count(), 2);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(loaded.RecordAt(row)->Filename, jobs_.RecordAt(row)->Filename);
            EXPECT_EQ(loaded.StatusAt(row), TJobState::Ready);
        }
        // Only the XML form keeps the media information.
        EXPECT_EQ(loaded.RecordAt(1)->VideoInfo.DurationMSec,
                  QString(name).endsWith(".xml") ? 1500 : 0);
        for (const TScriptedDialogs::TFileAsk& ask : {save, load}) {
            EXPECT_EQ(ask.Folder, SaveFolder());
            EXPECT_EQ(ask.Filter, "XML file (*.xml *.XML);;Text file (*.txt *.TXT);;All files (*)");
        }
    }
    // The dialogs made the folder they start in.
    EXPECT_TRUE(QDir(SaveFolder()).exists());
    EXPECT_TRUE(dialogs_.Boxes().isEmpty()) << dialogs_.Texts().join('\n').toStdString();
}

TEST_F(BatchDialogsTest, NothingIsDoneWhenCancelledOrTheNameSelectsNoForm) {
    EXPECT_FALSE(SaveBatchByDialog(nullptr, jobs_, dialogs_)); // an empty list asks nothing
    EXPECT_TRUE(dialogs_.FileAsks().isEmpty());

    AddJob(jobs_, "first.avi");
    EXPECT_FALSE(SaveBatchByDialog(nullptr, jobs_, dialogs_)); // cancelled
    dialogs_.ChooseFiles({home_.filePath("list.lst")});
    EXPECT_FALSE(SaveBatchByDialog(nullptr, jobs_, dialogs_));
    EXPECT_FALSE(QFile::exists(home_.filePath("list.lst")));

    // The content would do as a text list, one path per line; the suffix alone makes the load
    // fail.
    const QString other = Write("list.lst", "/some/file.avi\r\n");
    dialogs_.ChooseFiles({other});
    EXPECT_FALSE(LoadBatchByDialog(nullptr, jobs_, dialogs_));
    // A suffix that fits but no file: the dialog way returns false without a box, while
    // LoadBatchFile throws for it.
    dialogs_.ChooseFiles({home_.filePath("missing.xml")});
    EXPECT_FALSE(LoadBatchByDialog(nullptr, jobs_, dialogs_));
    EXPECT_EQ(jobs_.Count(), 1);
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
}

TEST_F(BatchDialogsTest, ACorruptListShowsTheBatchErrorAndAddsNothing) {
    AddJob(jobs_, "kept.avi");
    // The first row is whole; the second lacks its attributes.
    TJobListModel source;
    AddJob(source, "whole.avi");
    const QString whole = home_.filePath("whole.xml");
    dialogs_.ChooseFiles({whole});
    ASSERT_TRUE(SaveBatchByDialog(nullptr, source, dialogs_));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    text.replace("</Data>", "<Row Filename=\"half.avi\"/>\r\n</Data>");

    const std::pair<QByteArray, const char*> cases[] = {
        {text, "line 4: the row has no attribute Status"},
        {"<Data>\n<Row", "(line 2)"},
        {{}, "(line 1)"},
    };
    for (const auto& [content, reason] : cases) {
        SCOPED_TRACE(content.toStdString());
        const QString path = Write("corrupt.xml", content);
        // The language's text, the file and what was wrong with it.
        const auto named = [&](const QString& message) {
            return message.startsWith("Batch file format is corrupt\n" + path + ": ") &&
                   message.contains(reason);
        };
        dialogs_.ChooseFiles({path});
        EXPECT_FALSE(LoadBatchByDialog(nullptr, jobs_, dialogs_));
        EXPECT_TRUE(named(dialogs_.Texts().last())) << dialogs_.Texts().last().toStdString();
        EXPECT_EQ(dialogs_.Boxes().last().Type, QMessageBox::Critical);
        EXPECT_EQ(jobs_.Count(), 1);

        // The remote command's loading says the same by its error.
        try {
            // Throws where LoadBatchByDialog shows a box and returns false; the caller gets the
            // same text in the TError.
            LoadBatchFile(jobs_, path);
            ADD_FAILURE() << "no error";
        } catch (const TError& error) {
            EXPECT_TRUE(named(error.Message())) << error.Message().toStdString();
        }
        EXPECT_EQ(jobs_.Count(), 1);
    }
}

TEST_F(BatchDialogsTest, RemoteLoadingAddsTheJobsOrSaysWhyNot) {
    TJobListModel source;
    AddJob(source, "one.avi");
    AddJob(source, "two.avi");
    const QString path = home_.filePath("remote.xml");
    dialogs_.ChooseFiles({path});
    ASSERT_TRUE(SaveBatchByDialog(nullptr, source, dialogs_));

    LoadBatchFile(jobs_, path);
    LoadBatchFile(jobs_, path); // twice: every job twice
    // Loading appends and drops no duplicates: 2 + 2 = 4, with the second load's two.avi at index
    // 3.
    ASSERT_EQ(jobs_.Count(), 4);
    EXPECT_EQ(jobs_.RecordAt(3)->Filename, home_.filePath("two.avi"));

    try {
        LoadBatchFile(jobs_, home_.filePath("missing.xml"));
        ADD_FAILURE() << "no error";
    } catch (const TError& error) {
        EXPECT_FALSE(error.Message().isEmpty());
    }
    EXPECT_EQ(jobs_.Count(), 4);
}
