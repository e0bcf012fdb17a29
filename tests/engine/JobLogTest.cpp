/*
 * Checks how a job's log shows its commands and the encoder's output. ShellCommandText is tested
 * alone with a table of argument lists, then TJobLog is filled through AddCommand and AddText and
 * read back through Text and LastLines. The last test overfills a log to pin down what is kept
 * once it outgrows its limit.
 */
#include "engine/JobLog.h"

#include <gtest/gtest.h>

TEST(JobLog, CommandsReadAsAShellWouldTakeThem) {
    // Only arguments a shell would change are quoted. An apostrophe closes the quotes, is escaped
    // and opens them again, so it's becomes 'it'\''s'. An empty argument must show as '' or it
    // would vanish from the command.
    const struct {
        QStringList arguments;
        QString shown;
    } cases[] = {
        {{"-i", "/tmp/a.mp4"}, "ffmpeg -i /tmp/a.mp4"},
        {{"-i", "my clip.mov"}, "ffmpeg -i 'my clip.mov'"},
        {{"-metadata", "title=it's"}, "ffmpeg -metadata 'title=it'\\''s'"},
        {{"-vf", "scale=640:-2,fps=25"}, "ffmpeg -vf scale=640:-2,fps=25"},
        {{""}, "ffmpeg ''"},
        {{"$(rm -rf ~)", "a;b", "*"}, "ffmpeg '$(rm -rf ~)' 'a;b' '*'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShellCommandText(QStringLiteral("ffmpeg"), c.arguments), c.shown);
    }
}

TEST(JobLog, KeepsStepsInOrderAndTheLastLines) {
    TJobLog log;
    EXPECT_TRUE(log.IsEmpty());
    log.AddCommand(QStringLiteral("ffmpeg"), {QStringLiteral("-i"), QStringLiteral("a b")});
    log.AddText(QStringLiteral("frame=1\rframe=2\rError while decoding\n"));
    log.AddCommand(QStringLiteral("ffmpeg"), {QStringLiteral("-pass"), QStringLiteral("2")});
    EXPECT_EQ(log.Text(), QStringLiteral("$ ffmpeg -i 'a b'\nframe=1\rframe=2\rError while "
                                         "decoding\n\n$ ffmpeg -pass 2\n"));
    // A carriage return ends a line here as a newline does, and the blank line between the steps
    // is not counted, so frame=2 is the third line from the end.
    EXPECT_EQ(log.LastLines(3),
              (QStringList{QStringLiteral("frame=2"), QStringLiteral("Error while decoding"),
                           QStringLiteral("$ ffmpeg -pass 2")}));
    log.Clear();
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_EQ(log.Text(), QString());
}

TEST(JobLog, AVeryLongLogKeepsItsStartAndEndAndSaysWhatWasCut) {
    TJobLog log;
    log.AddCommand(QStringLiteral("ffmpeg"), {QStringLiteral("-i"), QStringLiteral("in.mkv")});
    const QString line = QStringLiteral("frame=%1 fps=25 q=28.0 size=1kB time=00:00:01.00\n");
    for (int i = 0; i < 60000; ++i) {
        log.AddText(line.arg(i, 6, 10, QLatin1Char('0')));
    }
    log.AddText(QStringLiteral("the last words\n"));
    const QString text = log.Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("$ ffmpeg -i in.mkv\nframe=000000 ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("frame=059999 fps=25 q=28.0 size=1kB "
                                             "time=00:00:01.00\nthe last words\n")));
    // The slack of 100 bytes leaves room for the note and for cutting at a line's start.
    EXPECT_LE(text.toUtf8().size(), 2 * TJobLog::KeepBytes + 100);
    EXPECT_GE(text.toUtf8().size(), 2 * TJobLog::KeepBytes - 100);
    const qsizetype note = text.indexOf(QStringLiteral("bytes of the log left out here"));
    ASSERT_GE(note, 0);
    // The kept end begins with a whole line.
    EXPECT_TRUE(text.mid(text.indexOf('\n', note) + 1).startsWith(QStringLiteral("frame=")));
    // TotalBytes counts what was added, not what was kept: the text above holds only about two
    // times KeepBytes.
    EXPECT_GT(log.TotalBytes(), 3 * TJobLog::KeepBytes);
}
