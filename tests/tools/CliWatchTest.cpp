// The watch of a folder, run exactly as the systemd user unit runs it: files copied slowly wait
// until they stop growing, files dropped at once start after the quiet time, outputs keep the
// folder tree, and a new start converts nothing twice.
#include "EventLoopWait.h"
#include "TestMedia.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

const QString kCli = QStringLiteral(QUORELL_APP_DIR "/quorell-cli");
constexpr int kSettleSeconds = 2;

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Splits a unit's command line as systemd does for the cases the unit uses: blanks separate,
// double quotes group, "${NAME}" is one word and $NAME splits into words.
QStringList UnitWords(const QString& line, const QHash<QString, QString>& env) {
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) {
                words << word;
            }
            word.clear();
            inWord = false;
        } else if (c == '$' && i + 1 < line.size() && line[i + 1] == '{') {
            const qsizetype end = line.indexOf('}', i);
            word += env.value(line.mid(i + 2, end - i - 2));
            inWord = true;
            i = end;
        } else if (c == '$' && !inWord && !quoted) {
            qsizetype end = i + 1;
            while (end < line.size() && (line[end].isLetterOrNumber() || line[end] == '_')) {
                ++end;
            }
            words << env.value(line.mid(i + 1, end - i - 1)).split(' ', Qt::SkipEmptyParts);
            i = end - 1;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words << word;
    }
    return words;
}

void ReadAssignments(const QString& text, QHash<QString, QString>& env) {
    for (const QString& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !line.startsWith('#')) {
            env.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
}

// The time a line of the watch's log names, for a line such as "start a/b/clip.avi".
std::optional<qint64> LoggedAt(const QString& log, const QString& what) {
    const QRegularExpression line(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) %1$")
            .arg(QRegularExpression::escape(what)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(log);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toMSecsSinceEpoch();
}

class CliWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        watched_ = root_.filePath(QStringLiteral("watched in"));
        out_ = root_.filePath(QStringLiteral("out"));
        home_ = root_.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(watched_ + QStringLiteral("/a/b")));
        ASSERT_TRUE(QDir().mkpath(home_ + QStringLiteral("/config/Quorell")));
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/data"));
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        return env;
    }

    // The unit's command line for the watched folder, its environment files read as systemd
    // reads them, and the installed program replaced by the built one.
    QStringList UnitCommand() const {
        const QString unit = QString::fromUtf8(ReadFile(QStringLiteral(QUORELL_WATCH_UNIT)));
        QHash<QString, QString> env;
        QString exec;
        const QString config = home_ + QStringLiteral("/config");
        for (const QString& line : unit.split('\n')) {
            if (line.startsWith(QStringLiteral("Environment="))) {
                ReadAssignments(line.mid(12), env);
            } else if (line.startsWith(QStringLiteral("EnvironmentFile="))) {
                QString file = line.mid(16);
                file.remove(QRegularExpression(QStringLiteral("^-")));
                file.replace(QStringLiteral("%E"), config);
                ReadAssignments(QString::fromUtf8(ReadFile(file)), env);
            } else if (line.startsWith(QStringLiteral("ExecStart="))) {
                exec = line.mid(10);
            }
        }
        exec.replace(QStringLiteral("%f"), watched_).replace(QStringLiteral("%E"), config);
        QStringList words = UnitWords(exec, env);
        EXPECT_FALSE(words.isEmpty()) << "no ExecStart in " << QUORELL_WATCH_UNIT;
        if (!words.isEmpty()) {
            EXPECT_TRUE(words.first().endsWith(QStringLiteral("/quorell-cli")));
            words.first() = kCli;
        }
        return words;
    }

    // Starts the watch as the unit does and waits until it has looked at the tree.
    void StartWatch(QProcess& watch) {
        const QStringList command = UnitCommand();
        ASSERT_FALSE(command.isEmpty());
        watch.setProcessEnvironment(Environment());
        watch.start(command.first(), command.mid(1));
        ASSERT_TRUE(watch.waitForStarted());
        ASSERT_TRUE(
            WaitUntil([&] { return Read(watch).contains(QStringLiteral(" ready: ")); }, 60000))
            << log_.toStdString() << watch.readAllStandardError().toStdString();
    }

    const QString& Read(QProcess& watch) {
        log_ += QString::fromLocal8Bit(watch.readAllStandardOutput());
        return log_;
    }

    // Stops the watch as systemd does and checks its clean end.
    void StopWatch(QProcess& watch) {
        ASSERT_EQ(kill(static_cast<pid_t>(watch.processId()), SIGTERM), 0);
        ASSERT_TRUE(watch.waitForFinished(30000));
        Read(watch);
        EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(watch.exitCode(), 128 + SIGTERM) << watch.readAllStandardError().toStdString();
        EXPECT_TRUE(log_.contains(QStringLiteral(" stopped\n"))) << log_.toStdString();
    }

    QTemporaryDir root_;
    QString watched_;
    QString out_;
    QString home_;
    QString log_;
};

} // namespace

TEST_F(CliWatchTest, ASlowCopyWaitsADroppedFileDoesNotAndARestartConvertsNothingTwice) {
    // The user's options for the unit, as the guide says to write them; two encoders at once, so
    // the failing file does not hold up the dropped one.
    ASSERT_TRUE(
        WriteFile(home_ + QStringLiteral("/config/Quorell/watch.env"),
                  QStringLiteral("QUORELL_WATCH_OPTIONS=--settle %1 --threads 2 --output %2\n")
                      .arg(kSettleSeconds)
                      .arg(out_)
                      .toUtf8()));
    const QString slowSource = root_.filePath(QStringLiteral("slow.avi"));
    const QString quickSource = root_.filePath(QStringLiteral("quick.mkv"));
    ASSERT_TRUE(testmedia::MakeClip(slowSource, 1.0));
    ASSERT_TRUE(testmedia::MakeClip(quickSource, 1.0));
    const QByteArray slow = ReadFile(slowSource);

    QProcess watch;
    StartWatch(watch);

    // Eleven chunks a second apart: the copy takes over ten seconds.
    constexpr int kChunks = 11;
    QFile copy(watched_ + QStringLiteral("/a/b/slow.avi"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    int written = 0;
    qint64 lastChunkAt = 0;
    const auto writeChunk = [&] {
        const qsizetype from = slow.size() * written / kChunks;
        const qsizetype to = slow.size() * (written + 1) / kChunks;
        ASSERT_EQ(copy.write(slow.mid(from, to - from)), to - from);
        ASSERT_TRUE(copy.flush());
        lastChunkAt = QDateTime::currentMSecsSinceEpoch();
        if (++written == kChunks) {
            copy.close();
        }
    };
    writeChunk();
    QTimer chunks;
    QObject::connect(&chunks, &QTimer::timeout, [&] {
        if (written < kChunks) {
            writeChunk();
        }
    });
    chunks.start(1000);

    // Dropped at once into a folder made after the start, and a file that is no media beside it.
    ASSERT_TRUE(QDir().mkpath(watched_ + QStringLiteral("/c")));
    ASSERT_TRUE(QFile::copy(quickSource, watched_ + QStringLiteral("/c/quick.mkv")));
    const qint64 droppedAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(WriteFile(watched_ + QStringLiteral("/c/broken.avi"), "not a clip"));
    ASSERT_TRUE(WriteFile(watched_ + QStringLiteral("/c/notes.txt"), "not media"));

    ASSERT_TRUE(WaitUntil(
        [&] {
            return Read(watch).contains(QStringLiteral(" converted a/b/slow.avi")) &&
                   log_.contains(QStringLiteral(" converted c/quick.mkv")) &&
                   log_.contains(QStringLiteral(" failed c/broken.avi"));
        },
        120000))
        << log_.toStdString() << watch.readAllStandardError().toStdString();
    EXPECT_EQ(written, kChunks);

    const std::optional<qint64> quickStart = LoggedAt(log_, QStringLiteral("start c/quick.mkv"));
    const std::optional<qint64> slowStart = LoggedAt(log_, QStringLiteral("start a/b/slow.avi"));
    ASSERT_TRUE(quickStart && slowStart) << log_.toStdString();
    EXPECT_LE(*quickStart - droppedAt, kSettleSeconds * 1000 + 1000) << log_.toStdString();
    EXPECT_LT(*quickStart, lastChunkAt) << "the dropped file waits for no copy";
    // Taken only once the copy ended and stayed quiet (allowing for the clock read after the
    // write).
    EXPECT_GE(*slowStart, lastChunkAt + kSettleSeconds * 1000 - 50) << log_.toStdString();
    std::printf("dropped file started %lld ms after the drop; slowly copied file %lld ms after "
                "its last chunk (quiet time %d s)\n",
                static_cast<long long>(*quickStart - droppedAt),
                static_cast<long long>(*slowStart - lastChunkAt), kSettleSeconds);

    EXPECT_TRUE(QFile::exists(out_ + QStringLiteral("/a/b/slow.mp4")));
    EXPECT_TRUE(QFile::exists(out_ + QStringLiteral("/c/quick.mp4")));
    EXPECT_EQ(QDir(out_ + QStringLiteral("/c")).entryList(QDir::Files), QStringList{"quick.mp4"})
        << "the failed job leaves nothing";
    EXPECT_FALSE(log_.contains(QStringLiteral("notes.txt")));
    StopWatch(watch);

    // A new start finds everything converted or failed with the stamps it has.
    log_.clear();
    QProcess again;
    StartWatch(again);
    EXPECT_TRUE(log_.contains(QStringLiteral(" ready: 0 waiting"))) << log_.toStdString();
    StopWatch(again);
    EXPECT_FALSE(log_.contains(QStringLiteral(" start "))) << log_.toStdString();
    EXPECT_EQ(QDir(out_ + QStringLiteral("/c")).entryList(QDir::Files), QStringList{"quick.mp4"});

    // What came or changed while no watch ran is converted at the next start; nothing else.
    ASSERT_TRUE(QFile::copy(quickSource, watched_ + QStringLiteral("/later.mkv")));
    ASSERT_TRUE(WriteFile(watched_ + QStringLiteral("/c/quick.mkv"), slow));
    log_.clear();
    QProcess third;
    StartWatch(third);
    EXPECT_TRUE(log_.contains(QStringLiteral(" ready: 2 waiting"))) << log_.toStdString();
    ASSERT_TRUE(
        WaitUntil([&] { return Read(third).count(QStringLiteral(" converted ")) == 2; }, 60000))
        << log_.toStdString();
    StopWatch(third);
    EXPECT_EQ(log_.count(QStringLiteral(" start ")), 2) << log_.toStdString();
    EXPECT_TRUE(QFile::exists(out_ + QStringLiteral("/later.mp4")));
    EXPECT_EQ(QDir(out_ + QStringLiteral("/c")).entryList(QDir::Files, QDir::Name),
              (QStringList{"quick - 1.mp4", "quick.mp4"}))
        << "the changed file's output replaces none";
}

TEST_F(CliWatchTest, AWatchThatCannotStartSaysWhy) {
    // The output folder reached through a link into the watched tree.
    ASSERT_TRUE(
        QFile::link(watched_ + QStringLiteral("/a"), root_.filePath(QStringLiteral("link"))));
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString told;
    };
    const QString inside = root_.filePath(QStringLiteral("link/out"));
    const Case cases[] = {
        {"output inside through a link",
         {"--watch", watched_, "--format", "MP4", "--output", inside},
         1,
         "lies inside the watched folder"},
        {"no such folder",
         {"--watch", root_.filePath("none"), "--format", "MP4", "--output", out_},
         1,
         root_.filePath("none") + ": no such folder"},
        {"no format", {"--watch", watched_, "--output", out_}, 2, "--watch needs --format"},
        {"files besides", {"--watch", watched_, "--format", "MP4", "x.avi"}, 2, "takes no files"},
        {"settle without a watch",
         {"--format", "MP4", "--settle", "2", "x.avi"},
         2,
         "needs --watch"},
        {"settle not a number",
         {"--watch", watched_, "--format", "MP4", "--settle", "0"},
         2,
         "--settle takes 1 to 86400 seconds, not 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(kCli, c.args);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(errors.contains(c.told)) << errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(inside)) << "nothing is made inside the watched tree";

    // One watch per folder, also when the second names it through a link.
    QProcess first;
    StartWatch(first);
    ASSERT_TRUE(QFile::link(watched_, root_.filePath(QStringLiteral("same"))));
    QProcess second;
    second.setProcessEnvironment(Environment());
    second.start(kCli, {"--watch", root_.filePath(QStringLiteral("same")), "--format", "MP4",
                        "--output", out_});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("is watched already"))) << errors.toStdString();
    StopWatch(first);
}
