#include "shell/CmdParser.h"

#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

inline void PrintTo(const TRemoteCommand& command, std::ostream* os) {
    *os << command.Id << ":\"" << command.Text.toStdString() << '"';
}

TEST(CmdParser, SwitchesBecomeCommandsInTheirOrder) {
    struct Case {
        QStringList arguments;
        QList<TRemoteCommand> commands;
        bool debug;
    };
    const QString program = QStringLiteral("/opt/quorell/quorell");
    const QList<Case> cases = {
        {{program}, {}, false},
        {{program, "-activate", "-url:clip.avi", "-start"},
         {{DW_QUORELL_ACTIVATE, " "},
          {DW_QUORELL_ADD_VIDEO, "/home/u/clip.avi"},
          {DW_QUORELL_START_CONVERT, " "}},
         false},
        // The switch in any case, the path in its own.
        {{program, "-URL:/Videos/Clip.AVI", "-Xml:/Lists/Batch.XML"},
         {{DW_QUORELL_ADD_VIDEO, "/Videos/Clip.AVI"}, {DW_TIDEGRAB_ADD_XML, "/Lists/Batch.XML"}},
         false},
        {{program, "-xml:lists/batch.xml"},
         {{DW_TIDEGRAB_ADD_XML, "/home/u/lists/batch.xml"}},
         false},
        // Nothing after the switch: an empty text, not the working folder.
        {{program, "-url:"}, {{DW_QUORELL_ADD_VIDEO, ""}}, false},
        // Both switches in one parameter: a file.
        {{program, "-url:/a-xml:b"}, {{DW_QUORELL_ADD_VIDEO, "/a-xml:b"}}, false},
        {{program, "-xml:/a-url:b"}, {{DW_QUORELL_ADD_VIDEO, "/a-url:b"}}, false},
        {{program, "-RunedFromInstaller", "-CLEAR", "-abort", "-Activate"},
         {{DW_QUORELL_RUN_FROM_INSTALLER, " "},
          {DW_QUORELL_CLEAR, " "},
          {DW_QUORELL_TERMINATE, " "},
          {DW_QUORELL_ACTIVATE, " "}},
         false},
        // -debug is only a flag; near misses and bare file names are ignored.
        {{program, "-DEBUG", "-debugx", "clip.avi", "activate", "--start", "-start "}, {}, true},
        {{program, "-start", "-debug", "-start"},
         {{DW_QUORELL_START_CONVERT, " "}, {DW_QUORELL_START_CONVERT, " "}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TCommandLine parsed = ParseCommandLine(c.arguments, QStringLiteral("/home/u"));
        EXPECT_EQ(parsed.Commands, c.commands);
        EXPECT_EQ(parsed.Debug, c.debug);
    }
}

TEST(CmdParser, RelativePathsJoinTheWorkingFolderAsWritten) {
    const QStringList arguments = {"quorell", "-url:../v/a.avi", "-url:./b.avi"};
    // Joined, not folded: behind a symbolic link ".." is not the textual parent.
    EXPECT_EQ(ParseCommandLine(arguments, "/").Commands,
              (QList<TRemoteCommand>{{DW_QUORELL_ADD_VIDEO, "/../v/a.avi"},
                                     {DW_QUORELL_ADD_VIDEO, "/./b.avi"}}));
    EXPECT_EQ(ParseCommandLine(arguments, "/w/link").Commands,
              (QList<TRemoteCommand>{{DW_QUORELL_ADD_VIDEO, "/w/link/../v/a.avi"},
                                     {DW_QUORELL_ADD_VIDEO, "/w/link/./b.avi"}}));
}

TEST(CmdParser, ANameBeginningWithAColonIsRelative) {
    // Only a leading slash makes a path absolute; a colon begins an ordinary file name.
    EXPECT_EQ(ParseCommandLine({"quorell", "-url::clip.avi", "-xml::"}, "/w").Commands,
              (QList<TRemoteCommand>{{DW_QUORELL_ADD_VIDEO, "/w/:clip.avi"},
                                     {DW_TIDEGRAB_ADD_XML, "/w/:"}}));
}

TEST(CmdParser, ParametersNamingExistingFilesAddThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    for (const char* name : {"clip.avi", "with space.mkv", "Grüße.mp3", "-clip.avi"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(root).mkdir("folder.avi"));
    const QString program = dir.filePath("clip.avi"); // an existing program path adds nothing
    const auto add = [](const QString& path) { return TRemoteCommand{DW_QUORELL_ADD_VIDEO, path}; };
    const QString spaced = root + "/with space.mkv";
    const QString umlaut = root + QString::fromUtf8("/Grüße.mp3");
    struct Case {
        QStringList arguments;
        QList<TRemoteCommand> commands;
    };
    const QList<Case> cases = {
        {{program, root + "/clip.avi"}, {add(root + "/clip.avi")}},
        // Relative to the sender's folder, joined as -url: joins it.
        {{program, "clip.avi", "./with space.mkv"},
         {add(root + "/clip.avi"), add(root + "/./with space.mkv")}},
        // A file manager's URLs, escaped or not.
        {{program, QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded),
          QUrl::fromLocalFile(umlaut).toString()},
         {add(spaced), add(umlaut)}},
        // In their place among the switches.
        {{program, "-activate", spaced, "-start"},
         {{DW_QUORELL_ACTIVATE, " "}, add(spaced), {DW_QUORELL_START_CONVERT, " "}}},
        // Missing files, folders, other URLs and near-switches add nothing.
        {{program, root + "/missing.avi", "folder.avi", "file://" + root + "/missing.avi",
          "https://example.org/clip.avi", "file:relative.avi", "-clip.avi", ""},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(ParseCommandLine(c.arguments, root).Commands, c.commands);
    }
}
