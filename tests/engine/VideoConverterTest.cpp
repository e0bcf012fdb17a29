/*
 * Drives TVideoConverter against a real ffmpeg and checks what a conversion job leaves behind: its
 * result, its last line of text, its callbacks and the files in the output folder. A typical test
 * builds a converter with Make, runs Encode through RunOnWorker, and then compares LastLine,
 * OutputFile and OutputFiles with what is expected. The clip in clipFolder_ is made once and
 * serves as input to many tests, while out_ is new for each test, so unique names start afresh.
 * The converter's fields have to be set before Encode is called. A few tests skip the encoder and
 * feed text straight to GetArgs or OnOutputConvert.
 */
#include "engine/VideoConverter.h"
#include "EventLoopWait.h"
#include "TestMedia.h"
#include "platform/CommandLine.h"
#include "support/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The path is joined from two adjacent string literals at compile time, so QUORELL_APP_DIR has to
// be defined as a quoted string.
const QString kEncoder = QStringLiteral(QUORELL_APP_DIR "/ffmpeg");

// GoogleTest builds a new fixture object for each test, so the non-static out_ starts empty every
// time, while the static clipFolder_ lives as long as the suite. Tests read the shared clip and
// must not change it.
class VideoConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist before Clip() is called, because Clip() dereferences
        // clipFolder_.
        clipFolder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::MakeClip(Clip(), 2.0));
    }
    // Resetting the pointer deletes the folder and the clip now, rather than when statics are
    // destroyed at exit.
    static void TearDownTestSuite() { clipFolder_.reset(); }
    static QString Clip() { return clipFolder_->filePath("clip.avi"); }

    // A converter set up the way a conversion job sets it up.
    std::unique_ptr<TVideoConverter> Make(const QString& input, const QString& name,
                                          const QStringList& options,
                                          TVideoConverter::Callbacks callbacks = {}) {
        auto converter = std::make_unique<TVideoConverter>(std::move(callbacks));
        converter->Executable = kEncoder;
        converter->InputFile = input;
        converter->SetOutputFolder(out_.path());
        converter->Extension = ".mp4";
        converter->OutputName = name;
        // Each option becomes a parameter of its own, empty ones included, so the converter has to
        // cope with empty entries.
        for (const QString& option : options) {
            converter->AddParam({"option", option});
        }
        return converter;
    }

    // Sorting by name gives the comparisons a fixed order: "same - 1.mp4" comes before "same.mp4",
    // because a space sorts before a dot.
    QStringList OutputFiles() const { return QDir(out_.path()).entryList(QDir::Files, QDir::Name); }

    static std::unique_ptr<QTemporaryDir> clipFolder_;
    QTemporaryDir out_;
};

std::unique_ptr<QTemporaryDir> VideoConverterTest::clipFolder_;

// The empty entry in the middle stands for an option without text. Encode has to drop it, or
// ffmpeg would receive an empty argument.
const QStringList kFast{"-c:v mpeg4", "", "-c:a aac"};

// An unreadable file and an empty one both give an empty array; ChildrenNamed and the start
// counter rely on getting that instead of an error.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates a file that already exists. A short write counts as failure, so
// a test never goes on with half an input.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The process ids of this process's children running the program of that name.
std::vector<pid_t> ChildrenNamed(const QByteArray& name) {
    // Walks /proc and picks processes by the name and parent id in their stat file. For "42
    // (ffmpeg) S 7 ..." open is 3 and close is 10, so the name is the 6 bytes from index 4, and
    // the rest from index 12 splits into "S", "7" and so on, with the parent id at index 1.
    std::vector<pid_t> found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.next();
        bool numeric = false;
        // /proc also holds folders that are not processes; those with a purely numeric name are.
        const pid_t pid = static_cast<pid_t>(it.fileName().toInt(&numeric));
        if (!numeric) {
            continue;
        }
        // The process may end between the listing and this read. The text is then empty, no
        // parenthesis is found, and the entry is skipped below.
        const QByteArray stat = ReadAll(entry + "/stat");
        const qsizetype open = stat.indexOf('(');
        // The name may itself contain spaces or parentheses, so it reaches from the first opening
        // to the last closing one. Splitting the whole line at spaces would shift the later
        // fields.
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        // The parent check keeps out programs of the same name started by other processes, so the
        // caller does not signal an unrelated ffmpeg.
        if (stat.mid(open + 1, close - open - 1) == name && rest.size() > 1 &&
            rest.at(1).toInt() == getpid()) {
            found.push_back(pid);
        }
    }
    return found;
}

} // namespace

TEST_F(VideoConverterTest, ArgumentsOfTheConversion) {
    // The text is what the runner splits again: its arguments are what counts.
    auto converter = Make("/in/ab.avi", "x", {});
    // Without options the split still yields eight arguments, the last of them empty.
    EXPECT_EQ(
        SplitCommandLine(converter->GetArgs()),
        (QStringList{"-i", "/in/ab.avi", "-y", "-hide_banner", "-v", "level+info", "-stats", ""}));
    converter = Make("/in/a.avi", "x", {"", "-c:v mpeg4", "", " -b:v 1M"});
    // Empty options are left out, along with their separator. The two spaces are the one that
    // joins the options and the one that " -b:v 1M" brings along.
    EXPECT_EQ(converter->OptionsText(), "-c:v mpeg4  -b:v 1M");
    // Seven fixed arguments and four from the options make eleven; what follows them is left out
    // of the comparison. The double space must not produce an empty argument.
    EXPECT_EQ(SplitCommandLine(converter->GetArgs()).mid(0, 11),
              (QStringList{"-i", "/in/a.avi", "-y", "-hide_banner", "-v", "level+info", "-stats",
                           "-c:v", "mpeg4", "-b:v", "1M"}));
}

TEST_F(VideoConverterTest, ConvertsWithRisingProgressAndAFinalName) {
    std::vector<int> positions;
    int done = 0;
    TVideoConverter::Callbacks callbacks;
    // Position and duration are in milliseconds, so the clip of 2.0 s should report about 2000.
    // The 100 ms margin allows for rounding to whole frames and audio packets.
    callbacks.OnProgress = [&](TVideoConverter&, int position, int duration) {
        positions.push_back(position);
        EXPECT_NEAR(duration, 2000, 100);
    };
    callbacks.OnDone = [&](TVideoConverter&) { ++done; };
    auto converter = Make(Clip(), "clip", kFast, callbacks);
    bool ok = false;
    RunOnWorker([&] { ok = converter->Encode(); });
    ASSERT_TRUE(ok) << converter->LastLine().toStdString();
    EXPECT_EQ(done, 1);
    ASSERT_FALSE(positions.empty());
    // The comparison is strict: reporting the same position twice in a row would fail, just as a
    // step backwards would.
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GT(positions[i], positions[i - 1]);
    }
    EXPECT_EQ(converter->OutputFile(), out_.filePath("clip.mp4"));
    EXPECT_EQ(OutputFiles(), QStringList{"clip.mp4"}); // the temporary file is gone
    EXPECT_NEAR(converter->Duration(), 2000, 100);
}

TEST_F(VideoConverterTest, SameInputTwiceGetsTheNextUniqueName) {
    // Each pass leaves its file in out_, and that is what forces the next name. The counter starts
    // at 1 with the second file.
    for (const char* expected : {"clip.mp4", "clip - 1.mp4", "clip - 2.mp4"}) {
        auto converter = Make(Clip(), "clip", kFast);
        bool ok = false;
        RunOnWorker([&] { ok = converter->Encode(); });
        ASSERT_TRUE(ok);
        EXPECT_EQ(QFileInfo(converter->OutputFile()).fileName(), expected);
    }
    EXPECT_EQ(OutputFiles().size(), 3);
}

// The colon, the percent sign and the question mark are each replaced by one underscore, so the
// name keeps its length.
TEST_F(VideoConverterTest, UnsafeCharactersOfTheOutputNameBecomeUnderscores) {
    auto converter = Make(Clip(), "a:b%c?d", kFast);
    bool ok = false;
    RunOnWorker([&] { ok = converter->Encode(); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(QFileInfo(converter->OutputFile()).fileName(), "a_b_c_d.mp4");
}

TEST_F(VideoConverterTest, EncoderFailureLeavesNoDoneAndKeepsItsLastWords) {
    int done = 0;
    TVideoConverter::Callbacks callbacks;
    callbacks.OnDone = [&](TVideoConverter&) { ++done; };
    auto converter = Make(Clip(), "clip", {"-c:v no_such_encoder"}, callbacks);
    // The flag starts as the opposite of the expected result, so the check cannot pass unless
    // Encode really returned false.
    bool ok = true;
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(done, 0);
    // WasTerminated tells a job that was stopped from one that failed; a failing encoder must not
    // look like a stop.
    EXPECT_FALSE(converter->WasTerminated());
    EXPECT_EQ(converter->LastLine(), "Unknown encoder 'no_such_encoder'");
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, ExitZeroWithoutAFileIsAFailure) {
    // The null muxer succeeds without writing anything.
    auto converter = Make(Clip(), "clip", {"-f null"});
    // Exit code 0 is not enough for success: Encode also has to find the file and supplies its own
    // reason when there is none.
    bool ok = true;
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(converter->LastLine(), "The encoder wrote no output file.");
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, StopDuringTheConversionDeletesTheTemporaryFile) {
    // The realtime filter holds the encoder to the clip's own pace.
    bool ok = true;
    std::atomic<bool> started = false;
    TVideoConverter::Callbacks callbacks;
    callbacks.OnProgress = [&](TVideoConverter& sender, int position, int) {
        // A position above 0 shows that the conversion is under way. The exchange lets Stop
        // through once, even if further progress arrives before the encoder has ended. Stop is
        // called from inside the converter's own callback, so it must not wait there for Encode to
        // return.
        if (position > 0 && !started.exchange(true)) {
            sender.Stop();
        }
    };
    auto converter = Make(Clip(), "clip", {"-vf realtime", "-c:v mpeg4"}, callbacks);
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_TRUE(started);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(converter->WasTerminated());
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, StopBeforeTheEncoderStartsKeepsItFromStarting) {
    auto converter = Make(Clip(), "clip", kFast);
    // The stop request has to outlast the start of Encode. If Encode cleared it on entry, the
    // conversion would run to its end and ok would be true.
    converter->Stop();
    bool ok = true;
    RunOnWorker([&] { ok = converter->Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(converter->WasTerminated());
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, TwoJobsRacingForOneNameKeepBothFiles) {
    auto first = Make(Clip(), "same", kFast);
    auto second = Make(Clip(), "same", kFast);
    // Both threads add to this counter, so it has to be atomic.
    std::atomic<int> ok = 0;
    const std::unique_ptr<QThread> a(QThread::create([&] { ok += first->Encode() ? 1 : 0; }));
    const std::unique_ptr<QThread> b(QThread::create([&] { ok += second->Encode() ? 1 : 0; }));
    a->start();
    b->start();
    // The wait is limited to 60 seconds so that two jobs blocking each other fail the test instead
    // of hanging it.
    ASSERT_TRUE(WaitUntil([&] { return a->isFinished() && b->isFinished(); }, 60000));
    a->wait();
    b->wait();
    EXPECT_EQ(ok, 2);
    // Which job gets the plain name depends on timing, so the test compares the set of names and
    // then that the two differ.
    EXPECT_EQ(OutputFiles(), (QStringList{"same - 1.mp4", "same.mp4"}));
    EXPECT_NE(first->OutputFile(), second->OutputFile());
}

TEST_F(VideoConverterTest, AwkwardFileNamesReachTheEncoderUnchanged) {
    // Covers quotes, spaces, a leading dash, non-ASCII text, a backslash before a quote, and
    // length: 246 characters plus ".avi" make 250 bytes, close to the usual limit of 255 for a
    // name.
    const QStringList names{"with \"quotes\" and spaces.avi", "-leading dash.avi",
                            QString::fromUtf8("n\xC3\xA4me \xE6\x97\xA5\xE6\x9C\xAC.avi"),
                            "back\\slash\\\".avi", QString(246, 'x') + ".avi"};
    QTemporaryDir in;
    for (const QString& name : names) {
        const QString input = in.filePath(name);
        ASSERT_TRUE(QFile::copy(Clip(), input)) << name.toStdString();
        // completeBaseName cuts off just the last suffix, so any other dot in a name would stay.
        const QString base = QFileInfo(input).completeBaseName();
        auto converter = Make(input, base, {"-c copy"});
        bool ok = false;
        RunOnWorker([&] { ok = converter->Encode(); });
        ASSERT_TRUE(ok) << name.toStdString() << ": " << converter->LastLine().toStdString();
        EXPECT_NEAR(converter->Duration(), 2000, 100) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(converter->OutputFile()));
        // The input name must reach ffmpeg as it is, but the output name is cleaned: back\slash\"
        // becomes back_slash__.mp4. Spaces, the dash and non-ASCII letters stay.
        EXPECT_EQ(QFileInfo(converter->OutputFile()).fileName(),
                  QString(base).replace('"', '_').replace('\\', '_') + ".mp4");
    }
}

TEST_F(VideoConverterTest, MissingEncoderRaisesTheStartError) {
    auto converter = Make(Clip(), "clip", kFast);
    converter->Executable = "/nonexistent/ffmpeg";
    QString message;
    RunOnWorker([&] {
        // A failed start is thrown as TError, not returned as false. It is caught inside the
        // worker's function and its text carried out for the check.
        try {
            converter->Encode();
        } catch (const TError& error) {
            message = error.Message();
        }
    });
    // The number is the system's errno; 2 is ENOENT, no such file or directory.
    EXPECT_EQ(message, "Error creating process : 2");
}

TEST_F(VideoConverterTest, ProgressLineCutBetweenChunksIsReadWhole) {
    std::vector<int> positions;
    TVideoConverter::Callbacks callbacks;
    callbacks.OnProgress = [&](TVideoConverter&, int position, int) {
        positions.push_back(position);
    };
    TVideoConverter converter(callbacks);
    // Calls the output handler directly, without a process, so that the places where the text is
    // cut are fixed. The second chunk ends inside the time and must be held back until the third
    // completes it to 2.50 s.
    converter.OnOutputConvert("frame=  1 time=00:00:01.00 bitrate=1\r");
    converter.OnOutputConvert("frame=  2 time=00:00:0"); // cut inside the time
    converter.OnOutputConvert("2.50 bitrate=1\rframe=  3 time=00:00:02.50 bitrate=1\r");
    converter.OnOutputConvert("frame=  4 time=00:00:03.00 bitrate=1\r\n");
    // Four lines give three reports, because frames 2 and 3 share the time 2.50 s and an unchanged
    // position is not reported again.
    EXPECT_EQ(positions, (std::vector<int>{1000, 2500, 3000}));
    EXPECT_EQ(converter.LastLine(), "frame=  4 time=00:00:03.00 bitrate=1");
}

TEST_F(VideoConverterTest, MediaInformationOfAFile) {
    TVideoConverter converter;
    converter.Executable = kEncoder;
    TVideoInfo info;
    ASSERT_TRUE(converter.GetVideoInfo(Clip(), info));
    EXPECT_NEAR(info.DurationMSec, 2000, 100);
    // Compares just the seven characters of the size, so text following it does not matter.
    EXPECT_EQ(info.FrameSize.left(7), "160x120");
    EXPECT_DOUBLE_EQ(info.FPS, 25.0);
    TVideoInfo missing;
    EXPECT_FALSE(converter.GetVideoInfo(clipFolder_->filePath("missing.avi"), missing));
}

TEST_F(VideoConverterTest, UnusableInputsFailWithTheReasonInWords) {
    QTemporaryDir in;
    const QString clip = in.filePath("long.mkv");
    ASSERT_TRUE(testmedia::MakeClip(clip, 3.0));
    const QByteArray whole = ReadAll(clip);
    QByteArray noise(100000, '\0');
    // The fixed seed produces the same noise on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (char& byte : noise) {
        byte = static_cast<char>(random.bounded(256));
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason; // a part of the expected reason
    };
    // The last case keeps two fifths of a 3 s file, roughly 1.2 s of video, which is why the
    // expected end lies within second 1. Its header still promises 3 s, so the loss shows when the
    // two lengths are compared.
    const Case cases[] = {
        {"empty.avi", {}, "Invalid data found when processing input"},
        {"text.avi", "Just some words, not a video.\n", "Invalid data found when processing input"},
        {"noise.avi", noise, ""},
        // The header still tells the whole length, the data ends early.
        {"cut.mkv", whole.left(whole.size() * 2 / 5), "The output ended at 00:00:01"},
    };
    for (const Case& c : cases) {
        const QString input = in.filePath(c.name);
        ASSERT_TRUE(WriteAll(input, c.bytes));
        auto converter = Make(input, "out", kFast);
        bool ok = true;
        RunOnWorker([&] { ok = converter->Encode(); });
        const QString reason = converter->LastLine();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(reason.trimmed().isEmpty()) << c.name;
        // A progress line may well be the last thing ffmpeg printed, but it explains nothing to
        // the user and must not be given as the reason.
        EXPECT_FALSE(reason.contains("time=")) << c.name << ": " << reason.toStdString();
        EXPECT_TRUE(reason.contains(c.reason)) << c.name << ": " << reason.toStdString();
        EXPECT_TRUE(OutputFiles().isEmpty()) << c.name;
    }
}

TEST_F(VideoConverterTest, AnInputThatIsNoRegularFileFailsAtOnceWithTheReason) {
    // The encoder would wait for a writer of the pipe, or read the device without end.
    QTemporaryDir in;
    const QString pipe = in.filePath("pipe.avi");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = in.filePath("zero.avi");
    // The link has an ordinary file name ending in .avi, so the check has to follow it to the
    // device and cannot go by the name.
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    for (const QString& input : {pipe, device, in.path()}) {
        auto converter = Make(input, "out", kFast);
        bool ok = true;
        RunOnWorker([&] { ok = converter->Encode(); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(converter->LastLine().contains("not a regular file"))
            << converter->LastLine().toStdString();
        EXPECT_TRUE(OutputFiles().isEmpty());
        TVideoInfo info;
        // The media query would block on the same inputs, so it has to refuse them as well.
        EXPECT_FALSE(converter->GetVideoInfo(input, info));
    }
}

TEST_F(VideoConverterTest, ShorterOutputFailsOnlyWhenClearlyShortAndNotAskedFor) {
    QTemporaryDir in;
    const QString clip = in.filePath("clip.mkv");
    ASSERT_TRUE(testmedia::MakeClip(clip, 3.0));
    const struct {
        const char* options;
        bool ok;
    } cases[] = {
        {"-c:v mpeg4 -t 1", true},            // asked for by the options
        {"-c:v mpeg4 -t 00:01.0", true},      // the same, as a time
        {"-an -vf trim=duration=2.2", true},  // 0.8 s short: within the one-second tolerance
        {"-an -vf trim=duration=1.5", false}, // 1.5 s short
    };
    for (const auto& c : cases) {
        auto converter = Make(clip, "part", {c.options});
        // Starts as the opposite of the expected result, so a call that never sets it is noticed
        // in both kinds of case.
        bool ok = !c.ok;
        RunOnWorker([&] { ok = converter->Encode(); });
        EXPECT_EQ(ok, c.ok) << c.options << ": " << converter->LastLine().toStdString();
        if (!c.ok) {
            // The reason names both lengths, the one reached and the one expected, so the user can
            // see how much is missing.
            EXPECT_TRUE(
                converter->LastLine().startsWith("The output ended at 00:00:01.5 of 00:00:03"))
                << converter->LastLine().toStdString();
        }
    }
    // The three successful cases take the plain name and the counters 1 and 2; the failing fourth
    // must not leave a "part - 3.mp4".
    EXPECT_EQ(OutputFiles(), (QStringList{"part - 1.mp4", "part - 2.mp4", "part.mp4"}));
}

TEST_F(VideoConverterTest, RawStreamsWithoutADurationAreKept) {
    struct Case {
        const char* extension;
        QStringList options;
    };
    // These formats are bare streams with no container to state a length. The check for short
    // output has to accept an unknown duration, or each of these conversions would fail.
    const Case cases[] = {
        {".h264", {"-an -c:v libx264"}},
        {".m2v", {"-an -c:v mpeg2video"}},
        {".pcm", {"-vn -f s16le"}},
    };
    for (const Case& c : cases) {
        auto converter = Make(Clip(), "raw", c.options);
        // Replaces the ".mp4" that Make has set; this has to happen before Encode.
        converter->Extension = c.extension;
        bool ok = false;
        RunOnWorker([&] { ok = converter->Encode(); });
        EXPECT_TRUE(ok) << c.extension << ": " << converter->LastLine().toStdString();
        EXPECT_GT(QFileInfo(converter->OutputFile()).size(), 0) << c.extension;
        EXPECT_EQ(OutputFiles(), QStringList{QStringLiteral("raw") + c.extension});
        // Clears the folder for the next case, whose listing must contain nothing but its own
        // file.
        QFile::remove(converter->OutputFile());
    }
}

TEST_F(VideoConverterTest, OverlongNamesAreShortenedBetweenCharacters) {
    // 100 three-byte characters: 300 bytes, more than a name may have.
    const QString name = QString(100, QChar(0x65E5));
    // The second pass meets the first file, so its name needs room for the counter too: 82
    // characters of three bytes plus 8 bytes of " - 1.mp4" make 254, where 83 would make 257.
    for (const char* counter : {"", " - 1"}) {
        auto converter = Make(Clip(), name, {"-c copy"});
        bool ok = false;
        RunOnWorker([&] { ok = converter->Encode(); });
        ASSERT_TRUE(ok) << converter->LastLine().toStdString();
        const QString written = QFileInfo(converter->OutputFile()).fileName();
        const QByteArray bytes = QFile::encodeName(written);
        EXPECT_LE(bytes.size(), 255);
        // The lower bound guards against cutting off far more than necessary.
        EXPECT_GT(bytes.size(), 240);
        EXPECT_EQ(QFile::decodeName(bytes), written); // no character was cut in two
        EXPECT_TRUE(written.endsWith(QString::fromLatin1(counter) + ".mp4"));
        // Takes off the extension (4 characters) and the counter (0 or 4); what remains must be an
        // unchanged beginning of the requested name.
        EXPECT_TRUE(name.startsWith(written.left(written.size() - 4 - qstrlen(counter))));
        EXPECT_TRUE(QFileInfo::exists(converter->OutputFile()));
    }
    EXPECT_EQ(OutputFiles().size(), 2);
}

TEST_F(VideoConverterTest, AFailedFinalRenameIsAFailureWithoutLeftovers) {
    // A converter whose final name lies in a folder that is gone by the time of the rename.
    struct Gone : TVideoConverter {
        using TVideoConverter::TVideoConverter;
        // Overriding this one method lets the conversion itself succeed in out_ and makes just the
        // last step fail, since the target folder does not exist.
        QString GetOutputFile() override { return QStringLiteral("/nonexistent/folder/x.mp4"); }
    };
    int done = 0;
    TVideoConverter::Callbacks callbacks;
    callbacks.OnDone = [&](TVideoConverter&) { ++done; };
    Gone converter(callbacks);
    converter.Executable = kEncoder;
    converter.InputFile = Clip();
    converter.SetOutputFolder(out_.path());
    converter.Extension = ".mp4";
    converter.AddParam({"option", "-c copy"});
    bool ok = true;
    RunOnWorker([&] { ok = converter.Encode(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(converter.LastLine(), "The converted file cannot be given its name "
                                    "/nonexistent/folder/x.mp4: " +
                                        QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, EncoderKilledFromOutsideFailsAndLeavesNothing) {
    std::atomic<bool> killed = false;
    TVideoConverter::Callbacks callbacks;
    callbacks.OnProgress = [&](TVideoConverter&, int position, int) {
        if (position > 0 && !killed) {
            for (const pid_t pid : ChildrenNamed("ffmpeg")) {
                // kill stands first so that it is called for each process found, and "|| killed"
                // keeps an earlier success when a later call fails.
                killed = kill(pid, SIGKILL) == 0 || killed;
            }
        }
    };
    auto converter = Make(Clip(), "clip", {"-vf realtime", "-c:v mpeg4"}, callbacks);
    bool ok = true;
    RunOnWorker([&] { ok = converter->Encode(); });
    ASSERT_TRUE(killed);
    EXPECT_FALSE(ok);
    // Stop was never called, so this has to count as a failure and not as a termination, although
    // the encoder died by a signal in the middle of its work.
    EXPECT_FALSE(converter->WasTerminated());
    EXPECT_TRUE(converter->LastLine().startsWith("The encoder was ended from outside (signal 9, "))
        << converter->LastLine().toStdString();
    EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(VideoConverterTest, AJobWithItsInformationReadAndAWholeOutputStartsOneEncoder) {
    // A stand-in that logs every start of the real encoder.
    QTemporaryDir bin;
    const QString script = bin.filePath("ffmpeg");
    const QString log = bin.filePath("starts.log");
    // The script appends one line per start and then uses exec, so the real encoder replaces the
    // shell under the same process id and signals reach it directly.
    ASSERT_TRUE(
        WriteAll(script, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nexec '%2' \"$@\"\n")
                             .arg(log, kEncoder)
                             .toUtf8()));
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A log that does not exist reads as empty and counts as zero starts.
    const auto starts = [&log] { return QString::fromUtf8(ReadAll(log)).count('\n'); };

    TVideoInfo info;
    // This query does not go through the script, so it adds no line to the log.
    ASSERT_TRUE(TVideoConverter().GetVideoInfo(Clip(), info));
    struct Case {
        const char* name;
        bool known;
        QStringList options;
        int starts; // information query, conversion, output check
    };
    const Case cases[] = {
        {"information read before", true, kFast, 1},
        {"information asked for", false, kFast, 2},
        // Asked for 1 s of the 2 s clip: the report proves that length whole.
        {"shorter by the options", true, {"-c:v mpeg4 -t 1"}, 1},
        // Cut short unasked: the report proves nothing, the file itself is read (and fails).
        {"cut short by a filter", true, {"-an -vf trim=duration=0.5"}, 2},
    };
    // The expected number adds up from the parts: the conversion is 1, a query for unknown
    // information adds 1, and reading the finished file adds 1 when the encoder's own report does
    // not settle its length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts from zero; the log would otherwise carry over the starts of the case
        // before.
        QFile::remove(log);
        auto converter = Make(Clip(), c.name, c.options);
        converter->Executable = script;
        if (c.known) {
            converter->KnownInfo = info;
        }
        bool ok = false;
        RunOnWorker([&] { ok = converter->Encode(); });
        EXPECT_EQ(ok, QString(c.name) != "cut short by a filter")
            << converter->LastLine().toStdString();
        EXPECT_EQ(starts(), c.starts);
        // Duration is that of the input, so it stays near 2000 even when the output is cut to 1 s
        // or 0.5 s.
        EXPECT_NEAR(converter->Duration(), 2000, 100);
    }
}
