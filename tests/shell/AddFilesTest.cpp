/*
 * Runs the adding of media files end to end on real files, from a drop or an open dialog to rows
 * in the job list. Each test lays out its input in a temporary folder and passes URLs to
 * DroppedMediaFiles, a scripted choice to AskMediaFiles, or paths straight to AddVideoToTheList.
 * The results are then read back from the jobs model, the refused names and the dialogs that were
 * recorded. Two short clips are made once for the suite, and the tests copy, link or add these.
 */
#include "shell/AddFiles.h"
#include "shell/ProgressForm.h"

#include "ChildProcesses.h"
#include "EventLoopWait.h"
#include "ScriptedDialogs.h"
#include "TestMedia.h"

#include "joblist/JobListModel.h"
#include "support/MediaExtensions.h"
#include "support/XmlLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Searches by type and ignores visibility, so a null result means that no such form exists any
// more, not just that it is hidden.
TProgressForm* ShownProgressForm() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TProgressForm*>(window); form != nullptr) {
            return form;
        }
    }
    return nullptr;
}

// Creates a file whose name is given as file-system bytes.
bool MakeRawFile(const QByteArray& path) {
    // The path goes to the system call as bytes because a QString cannot carry an invalid sequence
    // such as \xff unchanged. A failed open short-circuits, so close never sees a negative
    // descriptor.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// GoogleTest builds a new fixture for each test, so folders, dialogs and job list start fresh;
// only media_ is shared, and tests must leave its clips unchanged.
class AddFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The filter labels checked below, such as "MPEG Video", are English, so the language has
        // to be loaded before any test runs.
        ASSERT_TRUE(XMLLanguage().LoadLanguage(QStringLiteral("English")));
        media_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(Clip(), 1.0));
        // The tests tell this clip from the other by its frame size: it must not report 160x120,
        // while both last about 1000 ms.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("song.mp3"), 1.0, false));
    }
    static void TearDownTestSuite() { media_.reset(); }
    static QString Clip() { return media_->filePath("clip.avi"); }

    // A copy of the test clip at a path below the test's folder.
    QString CopyClip(const QString& relative, const QString& source = Clip()) {
        const QString path = dir_.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        // QFile::copy neither creates folders nor overwrites, hence the mkpath before it and a
        // different relative path for each copy within a test. EXPECT is used because ASSERT
        // cannot return from a function with a result.
        EXPECT_TRUE(QFile::copy(source, path)) << path.toStdString();
        return path;
    }
    QString Write(const QString& relative, const QByteArray& content) {
        const QString path = dir_.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        // The file is flushed and closed when this local goes out of scope, so the content is on
        // disk by the time the caller has the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QString MakeFifo(const QString& relative) {
        const QString path = dir_.filePath(relative);
        // mkfifo creates no parent folders, so the folder must already exist; "drop/pipe.avi"
        // relies on the copies made into "drop" before it.
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }

    // Held by pointer because a QTemporaryDir creates its folder on construction, which is thus
    // put off until the suite's set-up.
    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir dir_;
    QTemporaryDir outside_;
    TScriptedDialogs dialogs_;
    TJobListModel jobs_;
    QWidget owner_;
};

std::unique_ptr<QTemporaryDir> AddFilesTest::media_;

} // namespace

TEST_F(AddFilesTest, DropOfAFolderAndFilesGivesTheMediaFilesWithTheirInformation) {
    const QString drop = dir_.filePath("drop");
    const QStringList media{
        CopyClip("drop/movie.avi"),
        CopyClip("drop/CLIP.AVI"),
        CopyClip("drop/sub/deeper/song.mp3", media_->filePath("song.mp3")),
        Write("drop/broken.mpg", "not media"),
        // Inputs the dialog offers are taken by a drop as well.
        CopyClip("drop/sub/camera.mts"),
        CopyClip("drop/clip.WebM"),
    };
    Write("drop/notes.txt", "text");
    Write("drop/noextension", "x");
    MakeFifo("drop/pipe.avi");
    // A link to a folder is not followed; a link to a file is a file.
    CopyClip("elsewhere/hidden.avi");
    ASSERT_TRUE(QFile::link(dir_.filePath("elsewhere"), dir_.filePath("drop/sub/linked")));
    ASSERT_TRUE(QFile::link(Clip(), dir_.filePath("drop/linked.mp4")));
    // The "%20" here is part of the file name itself. Decoding the path once too often would turn
    // it into "a b c.mp4" and lose the file.
    const QString percent = CopyClip("loose/a b%20c.mp4");
    const QString spaced = CopyClip("loose/with space.MP4");

    const QList<QUrl> urls{
        QUrl::fromLocalFile(drop),
        QUrl::fromLocalFile(percent),
        QUrl::fromEncoded(QUrl::fromLocalFile(spaced).toEncoded()),
        QUrl(QStringLiteral("https://example.com/remote.avi")),
        QUrl::fromLocalFile(dir_.filePath("loose/missing.avi")),
    };
    // Makes sure the third URL really is percent-encoded; otherwise it would test nothing that the
    // second does not.
    ASSERT_TRUE(urls[2].toEncoded().contains("with%20space"));
    QStringList refused;
    QStringList files = DroppedMediaFiles(urls, &refused);
    // The text file, the pipe, the remote URL and the missing file are left out silently; refusal
    // is kept for names that cannot be represented.
    EXPECT_TRUE(refused.isEmpty()) << refused.join(' ').toStdString();
    // Folder entries come in the file system's order; the dropped files after them in drop order.
    ASSERT_GE(files.size(), 2);
    EXPECT_EQ(files.mid(files.size() - 2), (QStringList{percent, spaced}));
    QStringList expected = media + QStringList{drop + "/linked.mp4", percent, spaced};
    // Both lists are sorted because the order inside a folder is not fixed. The sorted list is
    // also what gets added, so row n must hold files[n].
    expected.sort();
    files.sort();
    EXPECT_EQ(files, expected);

    ASSERT_EQ(AddVideoToTheList(&owner_, jobs_, dialogs_, {}, files), files.size());
    ASSERT_EQ(jobs_.Count(), files.size());
    for (int row = 0; row < jobs_.Count(); ++row) {
        const TTreeViewRecord* record = jobs_.RecordAt(row);
        SCOPED_TRACE(record->Filename.toStdString());
        EXPECT_EQ(record->Filename, files[row]);
        EXPECT_EQ(jobs_.StatusAt(row), TJobState::Ready);
        const QString name = QFileInfo(record->Filename).fileName();
        const bool video = name != "song.mp3";
        if (name == "broken.mpg") {
            // Added all the same, without media information.
            EXPECT_EQ(record->VideoInfo.DurationMSec, 0);
            EXPECT_TRUE(record->VideoInfo.FrameSize.isEmpty());
        } else {
            EXPECT_NEAR(record->VideoInfo.DurationMSec, 1000, 100);
            // Compares two booleans, so the sound-only file must lack the frame size just as the
            // others must have it.
            EXPECT_EQ(record->VideoInfo.FrameSize.startsWith("160x120"), video);
        }
    }
    // Even the unreadable broken.mpg raises no message box.
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
    EXPECT_EQ(ShownProgressForm(), nullptr);
}

TEST_F(AddFilesTest, EachFileOfADroppedFolderKnowsWhereBelowItItLay) {
    const QString top = CopyClip("tree/top.avi");
    const QString mid = CopyClip("tree/a/mid.avi");
    const QString deep = CopyClip("tree/a/b c/deep.mp3", media_->filePath("song.mp3"));
    const QString loose = CopyClip("loose.avi");
    const struct {
        QList<QUrl> Drop;
        QHash<QString, QString> Relative; // file -> relative folder
    } cases[] = {
        {{QUrl::fromLocalFile(dir_.filePath("tree")), QUrl::fromLocalFile(loose)},
         {{top, ""}, {mid, "a"}, {deep, "a/b c"}, {loose, ""}}},
        // A dropped subfolder is the top of its own tree; a trailing separator changes nothing.
        {{QUrl::fromLocalFile(dir_.filePath("tree/a") + "/")}, {{mid, ""}, {deep, "b c"}}},
    };
    for (const auto& c : cases) {
        QStringList relative;
        const QStringList files = DroppedMediaFiles(c.Drop, nullptr, &relative);
        // The two lists run in parallel: relative[i] belongs to files[i].
        ASSERT_EQ(relative.size(), files.size());
        QHash<QString, QString> found;
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Cleaning the path folds a doubled separator, which the drop of "tree/a/" could leave
            // behind, so that the keys match the expected ones.
            found.insert(QDir::cleanPath(files[i]), relative[i]);
        }
        EXPECT_EQ(found, c.Relative);
    }

    // The jobs keep them; added without them, jobs have none.
    QStringList relative;
    const QStringList files =
        DroppedMediaFiles({QUrl::fromLocalFile(dir_.filePath("tree"))}, nullptr, &relative);
    ASSERT_EQ(AddVideoToTheList(&owner_, jobs_, dialogs_, {}, files, relative), 3);
    ASSERT_EQ(AddVideoToTheList(&owner_, jobs_, dialogs_, {}, files), 3);
    // Rows 0 to 2 come from the first call and rows 3 to 5 from the second, so row + 3 is the same
    // file added without a relative folder.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(jobs_.RecordAt(row)->Filename, files[row]);
        EXPECT_EQ(jobs_.RecordAt(row)->RelativeFolder, relative[row]);
        EXPECT_GT(jobs_.RecordAt(row)->VideoInfo.DurationMSec, 0);
        EXPECT_TRUE(jobs_.RecordAt(row + 3)->RelativeFolder.isEmpty());
    }
}

TEST_F(AddFilesTest, NamesThatAreNoValidTextAreRefusedAndNamed) {
    const QByteArray folder = QFile::encodeName(dir_.filePath("drop"));
    // Names a text cannot carry are removed by their bytes, since the folder's clean-up cannot.
    const struct RemoveRaw {
        QByteArray folder;
        // Runs on an early return from a failed ASSERT too, and before the fixture's dir_ is
        // destroyed, so the folder can then be removed whole.
        ~RemoveRaw() {
            for (const char* name :
                 {"/bad\xff.avi", "/bad\xc3\xa9sub/inner\xfe.mp3", "/ignored\xff.txt"}) {
                ::unlink((folder + name).constData());
            }
        }
    } removeRaw{folder};
    // The bytes C3 A9 are valid UTF-8 for é, so this folder name is acceptable and only the file
    // inside it has a bad name.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("drop/bad\xC3\xA9sub")));
    ASSERT_TRUE(MakeRawFile(folder + "/bad\xff.avi"));
    ASSERT_TRUE(MakeRawFile(folder + "/bad\xc3\xa9sub/inner\xfe.mp3"));
    // Has a bad name but no media extension, so it must not be counted among the refused.
    ASSERT_TRUE(MakeRawFile(folder + "/ignored\xff.txt"));
    const QString good = CopyClip("drop/good.avi");

    QStringList refused;
    // The slash is exempt from encoding so that the path keeps its separators, and %FF is appended
    // afterwards so that it decodes to the single byte FF. No direct file is created, yet its name
    // must still be refused.
    const QStringList files = DroppedMediaFiles(
        {QUrl::fromLocalFile(QFile::decodeName(folder)),
         QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(folder, "/") + "/direct%FF.mp4")},
        &refused);
    EXPECT_EQ(files, QStringList{good});
    ASSERT_EQ(refused.size(), 3) << refused.join(' ').toStdString();
    // Each named as well as a text can show it.
    const QString replaced(QChar::ReplacementCharacter);
    for (const QString& name :
         {"drop/bad" + replaced + ".avi", "drop/bad\u00e9sub/inner" + replaced + ".mp3",
          "drop/direct" + replaced + ".mp4"}) {
        EXPECT_TRUE(refused.contains(dir_.filePath(name))) << name.toStdString();
    }
    EXPECT_TRUE(RefusedNamesText(refused).contains(refused[1]));
}

TEST_F(AddFilesTest, OpenDialogOffersEveryPatternInBothCasesAndRefusesLostNames) {
    const QString clip = CopyClip("camera.MTS");
    // Scripts one answer only, which the first AskMediaFiles call uses up; the second call further
    // down then counts as cancelled.
    dialogs_.ChooseFiles({clip, dir_.filePath("gone.avi")});
    EXPECT_EQ(AskMediaFiles(dialogs_, &owner_), QStringList{clip});
    ASSERT_EQ(dialogs_.FileAsks().size(), 1);
    const TScriptedDialogs::TFileAsk& ask = dialogs_.FileAsks().first();
    EXPECT_EQ(ask.Kind, TScriptedDialogs::TFileAsk::OpenMany);
    EXPECT_TRUE(ask.Folder.isEmpty());
    const QStringList entries = ask.Filter.split(";;");
    ASSERT_EQ(entries.size(), 18);
    EXPECT_TRUE(entries[0].startsWith("All Video/Audio Types (*.avi *.AVI *.avs *.AVS "));
    // One list: the media entry holds every extension a drop takes, the common inputs among them.
    const QStringList patterns = entries[0].section('(', 1).chopped(1).split(' ');
    for (const QString& extension : MediaExtensions()) {
        // Extensions are listed in upper case, so WEBM needs both "*.webm" and "*.WEBM", since
        // file names here are case-sensitive.
        EXPECT_TRUE(patterns.contains("*." + extension.toLower()) &&
                    patterns.contains("*." + extension))
            << extension.toStdString();
    }
    for (const char* common :
         {"WEBM", "OGV", "OGA", "OGG", "OPUS", "TS", "M2TS", "MTS", "3GP", "M4A", "FLAC", "WMA"}) {
        EXPECT_TRUE(MediaExtensions().contains(common)) << common;
    }
    EXPECT_EQ(entries[5], "MPEG Video (*.mpg *.MPG *.mpeg *.MPEG *.m1v *.M1V *.m2v *.M2V *.m2p "
                          "*.M2P *.vob *.VOB *.mpe *.MPE)");
    EXPECT_EQ(entries[15], "WebM Video (*.webm *.WEBM)");
    EXPECT_EQ(entries[17], "All files (*)");
    ASSERT_EQ(dialogs_.Boxes().size(), 1);
    EXPECT_TRUE(dialogs_.Texts().first().contains(dir_.filePath("gone.avi")));

    // Cancelled: nothing, and no box.
    EXPECT_TRUE(AskMediaFiles(dialogs_, &owner_).isEmpty());
    EXPECT_EQ(dialogs_.Boxes().size(), 1);
}

TEST_F(AddFilesTest, CancelAfterTheSecondFileKeepsTwoRowsAndEnablesTheWindowsAgain) {
    owner_.show();
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files << Clip(); // the same file several times gives several rows
    }
    bool disabledMeanwhile = false;
    // The signal is emitted while AddVideoToTheList is still running, which lets the lambda look
    // at the windows in mid-work and press Cancel from inside the call.
    QObject::connect(&jobs_, &QAbstractItemModel::rowsInserted, &owner_, [&] {
        TProgressForm* form = ShownProgressForm();
        ASSERT_NE(form, nullptr);
        // Overwritten for each row, so the value checked at the end is that of the second row,
        // taken just before the click.
        disabledMeanwhile =
            !owner_.isEnabled() && form->isEnabled() && form->isVisible() && IsAddingFiles();
        if (jobs_.Count() == 2) {
            form->CancelButton()->click();
        }
    });
    EXPECT_EQ(AddVideoToTheList(&owner_, jobs_, dialogs_, {}, files), 2);
    EXPECT_EQ(jobs_.Count(), 2);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(owner_.isEnabled());
    EXPECT_FALSE(IsAddingFiles());
    EXPECT_EQ(ShownProgressForm(), nullptr);
    // Cancelling must not leave an encoder process running behind the closed form.
    EXPECT_EQ(EncoderChildren(), 0);
}

TEST_F(AddFilesTest, APipeHoldsNoQuery) {
    // The encoder would wait for a writer of the pipe; it is not asked, and the row has no
    // information (its conversion fails with the reason).
    const QString pipe = MakeFifo("pipe.avi");
    // The pipe sits between two good clips to show that skipping its query does not stop the file
    // after it from being read.
    EXPECT_EQ(AddVideoToTheList(&owner_, jobs_, dialogs_, {}, {Clip(), pipe, Clip()}), 3);
    ASSERT_EQ(jobs_.Count(), 3);
    EXPECT_EQ(jobs_.RecordAt(1)->VideoInfo, TVideoInfo{});
    EXPECT_GT(jobs_.RecordAt(2)->VideoInfo.DurationMSec, 0);
    EXPECT_EQ(EncoderChildren(), 0);
    EXPECT_EQ(ShownProgressForm(), nullptr);
    CancelAddingFiles(); // nothing runs: nothing happens
}
