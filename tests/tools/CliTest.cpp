/*
 * Runs the built command-line converter as a child process and checks its exit code, its two
 * output streams and the files it leaves behind. Two one-second clips are made once and shared by
 * the tests, while each test gets its own output folder. Most tests go through RunCli, which
 * isolates the settings only when it is given a home folder; those that need the process id or the
 * raw output bytes drive QProcess themselves. The expected exit codes follow one scheme: 0 for
 * success, 1 when a job, folder or batch file fails, 2 for an unusable command line or settings
 * file, and 130 after an interrupt.
 */
#include "EventLoopWait.h"
#include "TestMedia.h"
#include "catalogue/ProductInfo.h"
#include "settings/RegistryKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kCli = QStringLiteral(QUORELL_APP_DIR "/quorell-cli");

// The streams are kept apart because the tests check which of them a message goes to: progress and
// results on out, complaints on err.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Each run gets its own settings, data and documents folders.
QProcessEnvironment IsolatedEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All of these lie under one home folder, so runs given the same home share their saved
    // settings, and runs given different ones share nothing.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.remove("XDG_DOCUMENTS_DIR");
    return env;
}

// With no home the child inherits the environment of the test program, saved settings included.
// Pass a home wherever the catalogue or the settings could affect the result.
Result RunCli(const QStringList& args, const QString& home = {}) {
    QProcess process;
    if (!home.isEmpty()) {
        process.setProcessEnvironment(IsolatedEnvironment(home));
    }
    process.start(kCli, args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        // The clips have different names and containers, so outputs named after their inputs
        // cannot collide in one folder.
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("a.avi"), 1.0));
        ASSERT_TRUE(testmedia::MakeClip(media_->filePath("b.mkv"), 1.0));
    }
    static void TearDownTestSuite() { media_.reset(); }
    // Usable only while the suite's folder exists, from SetUpTestSuite to TearDownTestSuite.
    static QString Media(const QString& name) { return media_->filePath(name); }

    static std::unique_ptr<QTemporaryDir> media_;
    // Made anew for each test, so checks that the folder is empty or holds exact names see only
    // that test's files.
    QTemporaryDir out_;
};

std::unique_ptr<QTemporaryDir> CliTest::media_;

} // namespace

// The extension is given without its dot in the first run and with it in the second; both forms
// have to work.
TEST_F(CliTest, ConvertsEveryFileAndKeepsGoingAfterAFailure) {
    const Result ok = RunCli({"--raw-options", "-c:v mpeg4 -c:a aac", "--extension", "mp4",
                              "--output", out_.path(), Media("a.avi"), Media("b.mkv")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"a.mp4", "b.mp4"}));
    EXPECT_TRUE(ok.out.contains("100%"));
    // One "OK" is expected for each of the two jobs.
    EXPECT_EQ(ok.out.count("OK"), 2);
    // Not a terminal: plain lines, nothing drawn over.
    EXPECT_FALSE(ok.out.contains('\033') || ok.out.contains('\r')) << ok.out.toStdString();

    // The missing file comes first on purpose: a.avi can only be converted if the run carries on
    // past the failure. The exit code still reports that something failed.
    const Result partly = RunCli({"--raw-options", "-c:v mpeg4", "--extension", ".mkv", "--output",
                                  out_.path(), Media("missing.avi"), Media("a.avi")});
    EXPECT_EQ(partly.exitCode, 1);
    EXPECT_TRUE(partly.err.contains("missing.avi: no such file")) << partly.err.toStdString();
    EXPECT_TRUE(QFile::exists(out_.filePath("a.mkv")));
}

// The unknown name goes through to the encoder as a raw option, so the job starts and then fails.
// That is why the result is 1 and not the 2 of a bad command line.
TEST_F(CliTest, EncoderFailureIsReportedWithItsWords) {
    const Result r = RunCli({"--raw-options", "-c:v no_such_encoder", "--extension", ".mp4",
                             "--output", out_.path(), Media("a.avi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("Error: ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("no_such_encoder")) << r.out.toStdString();
}

TEST_F(CliTest, UnusableCommandLinesAndFolders) {
    // An extension alone says nothing about how to encode: there is neither a format nor raw
    // options.
    EXPECT_EQ(RunCli({"--extension", ".mp4", Media("a.avi")}).exitCode, 2);
    EXPECT_EQ(RunCli({"--bogus"}).exitCode, 2);
    const Result noSettings = RunCli({"--settings", out_.filePath("none.reg"), "--format", "MP4",
                                      "--output", out_.path(), Media("a.avi")});
    EXPECT_EQ(noSettings.exitCode, 2);
    EXPECT_TRUE(noSettings.err.contains(out_.filePath("none.reg") + ": no such settings file"))
        << noSettings.err.toStdString();

    // A regular file stands where a parent folder is needed, so "file/sub" cannot be made. Unlike
    // removed permissions, this also holds when the tests run as root.
    QFile blocker(out_.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const Result r = RunCli({"--raw-options", "", "--extension", ".mp4", "--output",
                             out_.filePath("file/sub"), Media("a.avi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot write to the output folder: " + out_.filePath("file/sub")))
        << r.err.toStdString();
}

TEST_F(CliTest, ASettingsFileThatIsNotOneStopsTheRunBeforeAnythingConverts) {
    QTemporaryDir home;
    // A complete settings file: its third line promises that the last line is "; end", which lets
    // a reader notice a cut. The cases below are cut from this text, so changing its lines changes
    // what they test.
    const QByteArray sealed = "Quorell Registry 1\n; generation 0123456789abcdef\n"
                              "; whole when the last line is \"; end\"\n\n"
                              "[Software\\Quorell]\n\"Language\"=\"English\"\n\n; end\n";
    struct Case {
        const char* name;
        QByteArray content;
        const char* told;
    };
    const Case cases[] = {
        {"garbage", "\x89PNG\r\n\x1a\n not settings at all", "not UTF-8 text"},
        {"another text", "just some words\n", "not a settings file"},
        {"cut short at a line end", sealed.left(sealed.indexOf("\n; end") + 1), "cut short"},
        {"cut short in a value", sealed.left(sealed.indexOf("English") + 3), "line 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path serves each case; opening it with WriteOnly empties what the case before
        // left there.
        const QString file = out_.filePath("given.reg");
        QFile given(file);
        ASSERT_TRUE(given.open(QIODevice::WriteOnly));
        given.write(c.content);
        // Closing writes out the buffered bytes, so the child reads the complete content.
        given.close();
        const Result r = RunCli({"--settings", file, "--format", "MP4", "--output",
                                 out_.filePath("out"), Media("a.avi")},
                                home.path());
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(file + ": not a settings file")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.told)) << r.err.toStdString();
        // Named as given, never as the private copy that goes at the end of the run.
        EXPECT_FALSE(r.err.contains("registry.reg")) << r.err.toStdString();
        // The output folder is not even created, which shows that the settings are checked before
        // any work on the outputs begins.
        EXPECT_FALSE(QDir(out_.filePath("out")).exists());
        // The file given is kept as it is.
        ASSERT_TRUE(given.open(QIODevice::ReadOnly));
        EXPECT_EQ(given.readAll(), c.content);
        given.close();
    }
}

// A file name may contain a line break, which would make a list with one path per line ambiguous.
// With --print-output such a path is quoted and its break written as \n; with --print0 the path
// stays raw and a NUL byte ends it.
TEST_F(CliTest, PrintedOutputPathsTakeOneLineOrEndInANul) {
    QTemporaryDir home;
    const QString odd = out_.filePath("two\nlines.avi");
    ASSERT_TRUE(QFile::copy(Media("a.avi"), odd));
    const QStringList raw = {"--raw-options", "-c:v mpeg4 -an", "--extension", ".mp4"};
    const Result lines = RunCli(raw + QStringList{"--output", out_.filePath("lines"),
                                                  "--print-output", odd, Media("a.avi")},
                                home.path());
    ASSERT_EQ(lines.exitCode, 0) << lines.err.toStdString();
    QStringList printed = lines.out.split('\n');
    // Sorted so that the order in which jobs finish does not matter. The empty string comes from
    // the final line break, and the quoted path sorts before the plain one because a quotation
    // mark precedes a slash.
    printed.sort();
    EXPECT_EQ(printed, (QStringList{"", "\"" + out_.filePath("lines") + "/two\\nlines.mp4\"",
                                    out_.filePath("lines") + "/a.mp4"}))
        << lines.out.toStdString();

    // RunCli would decode the output into text; here the exact bytes matter, so the process is run
    // directly.
    QProcess process;
    process.setProcessEnvironment(IsolatedEnvironment(home.path()));
    process.start(kCli, raw + QStringList{"--output", out_.filePath("nul"), "--print0", odd});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    // Comparing the whole output also proves that nothing else, such as progress, is mixed into
    // the list of paths.
    EXPECT_EQ(process.readAllStandardOutput(),
              QFile::encodeName(out_.filePath("nul") + "/two\nlines.mp4") + '\0');
}

TEST_F(CliTest, InterruptStopsTheEncoderAndLeavesNothing) {
    QProcess process;
    // The realtime filter slows encoding to the speed of playback, so a one-second clip stays in
    // work long enough to be interrupted.
    process.start(kCli, {"--raw-options", "-vf realtime -c:v mpeg4", "--extension", ".mp4",
                         "--output", out_.path(), Media("a.avi"), Media("b.mkv")});
    // The process id is 0 until the child has started, and kill with 0 would signal the test's own
    // process group.
    ASSERT_TRUE(process.waitForStarted());
    // Wait for the encoder to be writing its temporary file.
    ASSERT_TRUE(WaitUntil([&] { return !QDir(out_.path()).isEmpty(); }, 20000));
    kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    // By shell custom, a program ended by a signal reports 128 plus its number: 128 + 2 for
    // SIGINT.
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardOutput()).contains("Terminated"));
    // The folder was seen to be non-empty before the signal, so finding it empty now means that
    // the partial output was removed.
    EXPECT_TRUE(QDir(out_.path()).isEmpty());
}

TEST_F(CliTest, StartUpProblemsAreShownAndTheRunGoesOn) {
    // The saved language has no language file: the user is told, and English is used.
    const TOEMInfo product = ReadProductInfo(QStringLiteral(QUORELL_APP_DIR "/reg.enc"));
    const QString home = out_.filePath("home");
    // QFile does not create missing folders, so the path has to exist before the file is opened.
    QDir().mkpath(home + "/config/Quorell");
    QFile registry(home + "/config/Quorell/registry.reg");
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    // The section name is built from the product data beside the program, so it matches the key
    // the program looks up. This file has neither a generation line nor an end line, and its value
    // still has to be read, or the message could not name Klingon.
    registry.write("Quorell Registry 1\n[" +
                   ComposeRegistryKeys(product.Company, product.Product).RegBaseKey.toUtf8() +
                   "]\n\"Language\"=\"Klingon\"\n");
    registry.close();

    const Result r = RunCli({"--list"}, home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("The language Klingon cannot be loaded; English is used."))
        << r.err.toStdString();
    // The catalogue is still printed after the complaint, so the run did go on.
    EXPECT_TRUE(r.out.contains("MP4")) << r.out.toStdString();
}

TEST_F(CliTest, ListsTheCatalogue) {
    QTemporaryDir home;
    const Result r = RunCli({"--list"}, home.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The match includes the line break, the indent and the bracket, so it finds the entry for MP4
    // itself and not a mention of it elsewhere. Only the first 400 characters are shown on failure
    // because the list is long.
    EXPECT_TRUE(r.out.contains("\n  MP4  [")) << r.out.left(400).toStdString();
    EXPECT_GT(r.out.count('\n'), 300);
}

TEST_F(CliTest, ConvertsWithACatalogueFormatOnTwoWorkers) {
    QTemporaryDir home;
    // The format is written in lower case here and as MP4 elsewhere, so names have to match
    // without regard to case.
    const Result r = RunCli({"--format", "mp4", "--threads", "2", "--output", out_.path(),
                             Media("a.avi"), Media("b.mkv")},
                            home.path());
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("2 converted, 0 failed")) << r.out.toStdString();
    // Two workers may finish in either order; sorting by name keeps the comparison stable.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"a.mp4", "b.mp4"}));
}

// The cases go down one level at a time: format, profile, option, then an item of an option. Each
// one is valid up to its last name, so the answer has to list the choices of exactly that level.
TEST_F(CliTest, NamesThatMatchNothingListTheValidOnes) {
    QTemporaryDir home;
    struct Case {
        QStringList args;
        QString expected;
    };
    const Case cases[] = {
        {{"--format", "NoSuchFormat"}, "the formats are: MP4"},
        {{"--format", "MP4", "--profile", "Huge"}, "its profiles are: "},
        {{"--format", "MP4", "--set", "Nothing=1"}, "its options are: "},
        {{"--format", "MP4", "--set", "VideoCodec=nothing"}, "its items are: "},
    };
    for (const Case& c : cases) {
        const Result r = RunCli(c.args + QStringList{Media("a.avi")}, home.path());
        // A name that matches nothing is a command-line error.
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
    }
    EXPECT_TRUE(QDir(out_.path()).isEmpty());
}

// The list is saved under MP4 and converted under MKV. The outputs are .mkv files, so the format
// of the later command line decides, not the one in use when the list was saved.
TEST_F(CliTest, SavedBatchListConvertsLater) {
    QTemporaryDir home;
    const QString list = out_.filePath("queue.xml");
    Result r = RunCli({"--format", "MP4", "--save-batch", list, Media("a.avi"), Media("b.mkv")},
                      home.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(QFile::exists(list));
    const QString output = out_.filePath("converted");
    r = RunCli({"--format", "MKV", "--output", output, "--batch", list}, home.path());
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(QDir(output).entryList(QDir::Files, QDir::Name), (QStringList{"a.mkv", "b.mkv"}));

    QFile broken(out_.filePath("broken.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<Data><Row Filename=");
    broken.close();
    r = RunCli({"--format", "MKV", "--output", output, "--batch", broken.fileName()}, home.path());
    // A damaged batch file counts as a failure of the run, not as a wrong command line, so this is
    // 1 where a bad settings file gives 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Batch file format is corrupt")) << r.err.toStdString();
    // Named with what was wrong and where.
    EXPECT_TRUE(r.err.contains(broken.fileName() + ": ") && r.err.contains("(line 1)"))
        << r.err.toStdString();
}

namespace {

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed text
// check in the caller.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(CliTest, EachJobGetsAFileNamedAfterItsInputThatReplacesNothing) {
    const QString logs = out_.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    // Takes the name that the log of a.avi would get, so the program has to choose another one.
    QFile mine(logs + "/a.avi.log");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    const Result r =
        RunCli({"--raw-options", "-c:v mpeg4 -an", "--extension", ".mp4", "--output",
                out_.filePath("out"), "--log-dir", logs, Media("a.avi"), Media("b.mkv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The new log gets " - 1" before its extension, while b.mkv, whose name is free, keeps the
    // plain form. A space sorts before a dot, so the numbered file comes first.
    EXPECT_EQ(QDir(logs).entryList(QDir::Files, QDir::Name),
              (QStringList{"a.avi - 1.log", "a.avi.log", "b.mkv.log"}));
    EXPECT_EQ(ReadText(logs + "/a.avi.log"), "mine");
    // A log opens with a heading of two lines, the input and the result, and then a blank line.
    // Other tests rely on that blank line to tell the heading from the encoder's output.
    EXPECT_TRUE(ReadText(logs + "/a.avi - 1.log")
                    .startsWith("Input: " + Media("a.avi") + "\nResult: converted into " +
                                out_.filePath("out") + "/a.mp4\n\n"))
        << ReadText(logs + "/a.avi - 1.log").toStdString();
    EXPECT_TRUE(ReadText(logs + "/b.mkv.log").startsWith("Input: " + Media("b.mkv") + "\n"));
}

TEST_F(CliTest, AFolderForJobFilesThatCannotBeMadeIsRefusedBeforeAnythingConverts) {
    // As a regular file, it keeps any folder from being made beneath it.
    QFile blocker(out_.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString output = out_.filePath("out");
    const Result r = RunCli({"--raw-options", "-c:v mpeg4", "--extension", ".mp4", "--output",
                             output, "--log-dir", out_.filePath("file/logs"), Media("a.avi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot make the log folder: " + out_.filePath("file/logs")))
        << r.err.toStdString();
    // Holds both for an empty folder and for one that was never made.
    EXPECT_TRUE(QDir(output).isEmpty());
    // An empty folder name is a mistake on the command line, so it gives 2, unlike the folder
    // above that could not be created.
    EXPECT_EQ(RunCli({"--raw-options", "", "--extension", ".mp4", "--output", output, "--log-dir",
                      "", Media("a.avi")})
                  .exitCode,
              2);
}

// The encoder's commands and output reach the job's log once the scheduler feeds it.
TEST_F(CliTest, LogFilesHoldTheEncoderCommandAndItsErrors) {
    const QString logs = out_.filePath("logs");
    const Result r =
        RunCli({"--raw-options", "-c:v no_such_encoder", "--extension", ".mp4", "--output",
                out_.filePath("out"), "--log-dir", logs, Media("a.avi"), Media("b.mkv")});
    EXPECT_EQ(r.exitCode, 1);
    for (const QString name : {"a.avi", "b.mkv"}) {
        SCOPED_TRACE(name.toStdString());
        const QString log = ReadText(logs + "/" + name + ".log");
        EXPECT_TRUE(log.startsWith("Input: " + Media(name) + "\nResult: failed: "))
            << log.toStdString();
        const QStringList lines = log.split('\n');
        // Commands are logged on lines that start with "$ ". Requiring the input path too ties the
        // command to this job, so logs mixed up between the two jobs would be noticed.
        const auto command = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith("$ ") && line.contains("ffmpeg") && line.contains(Media(name));
        });
        EXPECT_NE(command, lines.end()) << log.toStdString();
        // Takes everything after the first blank line. The heading repeats the reason for the
        // failure, so searching the whole log could succeed without any encoder output in it.
        EXPECT_TRUE(log.section("\n\n", 1).contains("Unknown encoder 'no_such_encoder'"))
            << "the encoder's own line, after the heading: " << log.toStdString();
        // Standard error names the job, its reason and where its log is.
        EXPECT_TRUE(r.err.contains("quorell-cli: " + Media(name) + " failed: "))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("  its log: " + logs + "/" + name + ".log"))
            << r.err.toStdString();
    }
}

// No log folder is given here, so the user has no file to turn to, and standard error has to carry
// the end of the log itself.
TEST_F(CliTest, FailedJobPrintsItsReasonAndTheLastLinesOfItsLog) {
    const Result r = RunCli({"--raw-options", "-c:v no_such_encoder", "--extension", ".mp4",
                             "--output", out_.filePath("out"), Media("a.avi")});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList err = r.err.split('\n');
    // The path is escaped because its dots would otherwise match any character, and ".+" demands a
    // reason that is not empty.
    const qsizetype reason = err.indexOf(QRegularExpression(
        "^quorell-cli: " + QRegularExpression::escape(Media("a.avi")) + " failed: .+"));
    ASSERT_GE(reason, 0) << r.err.toStdString();
    // Using value() gives an empty string past the end of the list, so a missing line fails the
    // check and does not crash.
    ASSERT_EQ(err.value(reason + 1), "  the last lines of its log:") << r.err.toStdString();
    QStringList tail;
    // The quoted log lines are indented by four spaces; the first line without that indent ends
    // them. Lines reason and reason + 1 are the message and its title, so reading starts at reason
    // + 2.
    for (qsizetype i = reason + 2; i < err.size() && err[i].startsWith("    "); ++i) {
        tail << err[i].mid(4);
    }
    EXPECT_GE(tail.size(), 2);
    EXPECT_LE(tail.size(), 20);
    EXPECT_TRUE(tail.join('\n').contains("Unknown encoder 'no_such_encoder'"))
        << r.err.toStdString();
}

TEST_F(CliTest, EstimatePrintsEachFileAndTheTotalAndConvertsNothing) {
    QTemporaryDir home;
    const QString output = out_.filePath("never-made");
    const Result bitrate = RunCli({"--estimate", "--format", "MP4", "--profile", "HD 720p",
                                   "--output", output, Media("a.avi"), Media("b.mkv")},
                                  home.path());
    EXPECT_EQ(bitrate.exitCode, 0) << bitrate.err.toStdString();
    // Only a template: %1 is replaced by each file name in the loop, and the finished expression
    // is built there.
    const QRegularExpression line(R"(^%1: ≈ [0-9.]+ (bytes|KB|MB) \(bitrate\)$)");
    for (const char* name : {"a.avi", "b.mkv"}) {
        // The multiline option lets ^ and $ match at each line, since the files' lines stand among
        // others in the output.
        EXPECT_TRUE(
            QRegularExpression(line.pattern().arg(name), QRegularExpression::MultilineOption)
                .match(bitrate.out)
                .hasMatch())
            << bitrate.out.toStdString();
    }
    // Without that option $ stands for the end of the whole output, so the total has to be the
    // last line.
    EXPECT_TRUE(bitrate.out.contains(QRegularExpression(R"(\nTotal: ≈ [0-9.]+ (KB|MB)\n$)")))
        << bitrate.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));

    // Constant quality: the samples tell, and nothing is left of them in the output folder.
    const Result samples = RunCli({"--estimate", "--raw-options", "-c:v libx264 -crf 23 -an",
                                   "--extension", ".mp4", "--output", out_.path(), Media("a.avi")},
                                  home.path());
    EXPECT_EQ(samples.exitCode, 0) << samples.err.toStdString();
    // Here ^ means the very start of the output, so nothing may be printed before the estimate.
    EXPECT_TRUE(samples.out.contains(QRegularExpression(R"(^a\.avi: ≈ .* \(samples\)\n)")))
        << samples.out.toStdString();
    // Folders are listed as well as files, so a leftover folder of samples would also be found.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(CliTest, OutputsThatCannotFitAreRefusedUnlessForced) {
    // A size no disk holds.
    QTemporaryDir home;
    const QStringList huge{"--format",  "MP4",           "--profile", "HD 720p",     "--output",
                           out_.path(), "--target-size", "900T",      Media("a.avi")};
    // The space check is expected to stop the run before any job is announced, which is why
    // "Converting" must not appear.
    const Result refused = RunCli(huge, home.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QRegularExpression(
        R"(the outputs need about [0-9.]+ [KMGT]B, but .* has only [0-9.]+ [KMGT]?B free)")))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("Converting")) << refused.out.toStdString();
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files), QStringList{});

    // Forcing skips only the refusal. What is checked is that the job gets announced; the exit
    // code of this run is left open.
    const Result forced = RunCli(huge + QStringList{"--force"}, home.path());
    EXPECT_FALSE(forced.err.contains("the outputs need about")) << forced.err.toStdString();
    EXPECT_TRUE(forced.out.contains("Converting 1 jobs")) << forced.out.toStdString();
}
