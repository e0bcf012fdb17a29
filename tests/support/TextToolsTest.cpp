/*
 * The first half of these tests runs tables of inputs through the text helpers for durations,
 * sizes, templates and file names. The second half works on real files in a temporary folder:
 * finding a free name, moving without replacing, and listing folders. Tests of size texts change
 * the process-wide default locale and put it back at the end. The expected order of a recursive
 * listing is worked out by a separate walk, as it depends on the file system.
 */
#include "support/FileUtils.h"
#include "support/StringUtils.h"

#include "TestMedia.h" // readable QString values in failure messages

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Texts

TEST(DurationText, Cases) {
    // Milliseconds are cut off, not rounded, so 3599999 is still "00:59:59". Hours don't wrap at a
    // day: 86400000 gives "24:00:00", and they may grow to three digits.
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},          {999, "00:00:00"},      {61000, "00:01:01"},
        {3599999, "00:59:59"},    {3723999, "01:02:03"},  {36000000, "10:00:00"},
        {360000000, "100:00:00"}, {86400000, "24:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DurationText(c.ms), QString::fromUtf8(c.text)) << c.ms;
    }
}

// SizeText counts in steps of 1024, unlike ByteSizeText, which counts in thousands.
constexpr int64_t kKB = 1024;
constexpr int64_t kMB = kKB * 1024;
constexpr int64_t kGB = kMB * 1024;
constexpr int64_t kTB = kGB * 1024;

TEST(SizeText, Cases) {
    // A default-constructed QLocale is a copy of the current default, kept so that it can be
    // restored.
    const QLocale saved;
    // The expected texts have a decimal point, so the result mustn't depend on the locale of the
    // machine.
    QLocale::setDefault(QLocale::c());
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {-1, ""},
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 Kb"},
        {1536, "1.5 Kb"},
        {kMB - 1, "1024.0 Kb"},
        {kMB, "1.0 Mb"},
        {kGB * 3 / 2, "1.5 Gb"},
        {kTB, "1.0 Tb"},
        {kTB * 2000, "2000.0 Tb"},
    };
    // The unit is chosen before rounding: kMB - 1 is 1023.999 Kb, which prints as "1024.0 Kb" and
    // not as "1.0 Mb". Tb is the largest unit, so 2000 of them stay "2000.0 Tb", and a negative
    // size gives an empty text.
    for (const auto& c : cases) {
        EXPECT_EQ(SizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
    // The checks above are EXPECTs, which don't leave the test, so a failed row still gets here.
    QLocale::setDefault(saved);
}

TEST(SizeText, UsesTheLocaleDecimalSeparatorWithoutGrouping) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SizeText(1536), QStringLiteral("1,5 Kb"));
    // With grouping, German would write "2.000,0".
    EXPECT_EQ(SizeText(kTB * 2000), QStringLiteral("2000,0 Tb"));
    EXPECT_EQ(SizeText(1023), QStringLiteral("1023 bytes"));
    QLocale::setDefault(saved);
}

TEST(ReplaceUnsafeChars, ReplacesTheTenAndNothingElse) {
    EXPECT_EQ(ReplaceUnsafeChars(QStringLiteral("a:b?c"), '_'), QStringLiteral("a_b_c"));
    // Ten characters go in and ten underscores come out, so each is replaced singly and runs
    // aren't merged.
    EXPECT_EQ(ReplaceUnsafeChars(QStringLiteral("\"%*/:<>?\\|"), '_'), QString(10, '_'));
    // Control characters, spaces, an accented letter and other punctuation must come through
    // unchanged.
    const QString kept = QString::fromUtf8("x\ty\x01.z-\xc3\xa9' [1]#&;");
    EXPECT_EQ(ReplaceUnsafeChars(kept, '_'), kept);
}

TEST(FormatText, Cases) {
    const struct {
        const char* format;
        QStringList args;
        const char* text;
    } cases[] = {
        {"%s:%s:%s", {"01", "02", "03"}, "01:02:03"},
        {"[%s] %s", {"stamp", "text with %s inside"}, "[stamp] text with %s inside"},
        {"%d files in %s", {"5", "dir"}, "5 files in dir"},
        {"100%% done", {}, "100% done"},
        {"%s and %s", {"x"}, "x and %s"},
        {"%x %", {"unused"}, "%x %"},
        {"", {"a"}, ""},
    };
    // Arguments are used in order and inserted text isn't scanned again, so a "%s" inside an
    // argument stays. A placeholder without an argument also stays, as do "%x" and a lone percent
    // sign, while surplus arguments are ignored.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text))
            << c.format;
    }
}

TEST(FileNameWithoutExt, Cases) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/videos/movie.avi", "movie"},
        {"/videos/archive.tar.gz", "archive.tar"},
        {"/videos/README", "README"},
        {"/videos.old/clip", "clip"},
        {"movie.avi", "movie"},
        // Every occurrence of the extension text goes.
        {"/videos/a.b.a.b", "a.a"},
        {"/videos/Clip.MP4", "Clip"},
    };
    // Only the last extension counts, and a dot in a folder name is none. For "a.b.a.b" the
    // extension is ".b", and removing it everywhere leaves "a.a".
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameWithoutExt(QString::fromUtf8(c.path)), QString::fromUtf8(c.name))
            << c.path;
    }
}

// ---------------------------------------------------------------------------------------------
// Files

class FileTools : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& name) const { return dir_.path() + '/' + name; }

    static void Write(const QString& path, const QByteArray& data) {
        QFile file(path);
        // A failure here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(data);
    }

    static QByteArray Read(const QString& path) {
        QFile file(path);
        // The marker text tells a file that can't be opened from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    QTemporaryDir dir_;
};

TEST_F(FileTools, UniqueFileNameCountsUpAndCreatesNothing) {
    const QString base = Path(QStringLiteral("clip"));
    // The name is only proposed; the test writes each file itself before asking for the next one.
    EXPECT_EQ(UniqueFileName(base, QStringLiteral(".mp4")), base + QStringLiteral(".mp4"));
    Write(base + QStringLiteral(".mp4"), "x");
    EXPECT_EQ(UniqueFileName(base, QStringLiteral(".mp4")), base + QStringLiteral(" - 1.mp4"));
    Write(base + QStringLiteral(" - 1.mp4"), "x");
    EXPECT_EQ(UniqueFileName(base, QStringLiteral(".mp4")), base + QStringLiteral(" - 2.mp4"));
    // A dangling link holds its name too.
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(base + QStringLiteral(" - 2.mp4")).constData()),
              0);
    // QFile::exists follows links and would call this name free, so the link itself has to be
    // noticed.
    EXPECT_EQ(UniqueFileName(base, QStringLiteral(".mp4")), base + QStringLiteral(" - 3.mp4"));
    // The count belongs to the whole name: with another extension the plain name is still free.
    EXPECT_EQ(UniqueFileName(base, QStringLiteral(".mkv")), base + QStringLiteral(".mkv"));
    // Two files and the link make three. QDir::System is needed for the dangling link to be
    // listed.
    EXPECT_EQ(
        QDir(Path({})).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 3);
}

TEST_F(FileTools, MoveFileToNeverReplaces) {
    const QString from = Path(QStringLiteral("from.tmp"));
    const QString to = Path(QStringLiteral("to.mp4"));
    Write(from, "new");
    ASSERT_TRUE(MoveFileTo(from, to));
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(Read(to), "new");

    Write(from, "second");
    // A refused move must leave both files as they were, the source included.
    EXPECT_FALSE(MoveFileTo(from, to));
    EXPECT_EQ(Read(from), "second");
    EXPECT_EQ(Read(to), "new");

    const QString link = Path(QStringLiteral("link.mp4"));
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(link).constData()), 0);
    // A link to nowhere counts as an existing target, though a plain existence check would miss
    // it.
    EXPECT_FALSE(MoveFileTo(from, link));
    EXPECT_EQ(Read(from), "second");

    EXPECT_FALSE(MoveFileTo(Path(QStringLiteral("missing")), Path(QStringLiteral("other"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("other"))));
}

// The files below a folder in the order the file system lists them, each subfolder's files at
// the place where the subfolder was met.
QStringList WalkInDirectoryOrder(const QString& folder) {
    QStringList paths;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return paths;
    }
    // The order of readdir isn't sorted and can differ between file systems, so the expected list
    // can't be written out by hand.
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QStringLiteral(".") || name == QStringLiteral("..")) {
            continue;
        }
        const QString path = folder + '/' + name;
        if (QFileInfo(path).isDir()) {
            // Recursing at this point puts a subfolder's files between its neighbours and not at
            // the end.
            paths << WalkInDirectoryOrder(path);
        } else {
            paths << path;
        }
    }
    closedir(dir);
    return paths;
}

TEST_F(FileTools, ListFilesRecursiveListsSubfoldersInPlace) {
    const QString root = Path(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub/deeper")));
    // A folder without files must add nothing to the list.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/empty")));
    for (const char* name : {"a.mp4", "b.avi", "sub/c.mkv", "sub/d.mp3", "sub/deeper/e.wav",
                             "f.mov", ".hidden", "sub/deeper/g h.mp4"}) {
        Write(root + '/' + QString::fromUtf8(name), "x");
    }
    const QStringList listed = ListFilesRecursive(root);
    EXPECT_EQ(listed, WalkInDirectoryOrder(root));
    // Counts the files independently, in case both walks miss the same one; the hidden file is
    // among the eight.
    EXPECT_EQ(listed.size(), 8);
    EXPECT_TRUE(listed.contains(root + QStringLiteral("/sub/deeper/g h.mp4")));

    // ListFiles: names only, folders left out.
    QStringList names = ListFiles(root + '/');
    // Sorted because only the set of names matters here, not their order.
    names.sort();
    EXPECT_EQ(names, (QStringList{".hidden", "a.mp4", "b.avi", "f.mov"}));
}

} // namespace
