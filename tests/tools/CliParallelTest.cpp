// The many-machines recipe of the README run on this machine: GNU Parallel spreads the headless
// converter over two local workers (-S 2/:), each with a settings home of its own, and every
// worker takes its settings from one shared settings file.
#include "TestMedia.h"
#include "catalogue/ProductInfo.h"
#include "settings/RegistryKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kApp = QStringLiteral(QUORELL_APP_DIR);

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each clip has a length of its own, so each output shows it came from its own input.
double Seconds(int clip) {
    return 1.0 + 0.2 * clip;
}

} // namespace

TEST(CliParallelTest, TwoLocalWorkersConvertEveryClipWithTheSharedSettings) {
    ASSERT_FALSE(QStandardPaths::findExecutable("parallel").isEmpty())
        << "GNU Parallel is missing (Debian package parallel)";
    QTemporaryDir work;
    const QDir dir(work.path());
    QStringList clips;
    for (int i = 1; i <= 6; ++i) {
        clips << dir.filePath(QStringLiteral("clip%1.avi").arg(i));
        ASSERT_TRUE(testmedia::MakeClip(clips.last(), Seconds(i)));
    }
    // The shared settings name the output folder; the workers' own homes are empty.
    const QString output = dir.filePath("converted");
    const TOEMInfo product = ReadProductInfo(kApp + "/reg.enc");
    const QByteArray settings =
        "Quorell Registry 1\n[" +
        ComposeRegistryKeys(product.Company, product.Product).RegBaseKey.toUtf8() +
        "]\n\"OutputFolder\"=\"" + output.toUtf8() + "\"\n";
    QFile settingsFile(dir.filePath("shared.reg"));
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write(settings);
    settingsFile.close();

    // The recipe, with `:` (this machine) for the workers: files are not transferred then.
    const QString recipe = QStringLiteral(
        "parallel --will-cite -S 2/: --joblog jobs.log --basefile shared.reg "
        "--transferfile {} --return converted/{/.}.mp4 --cleanup "
        "'HOME=$PWD/home{%} XDG_CONFIG_HOME=$PWD/home{%}/config XDG_DATA_HOME=$PWD/home{%}/data "
        "\"$QUORELL_CLI\" --settings shared.reg --format MP4 --print-output {}' ::: clip*.avi");
    QProcess run;
    run.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORELL_CLI", kApp + "/quorell-cli");
    env.insert("HOME", work.path()); // GNU Parallel's own files
    run.setProcessEnvironment(env);
    run.start("bash", {"-c", recipe});
    ASSERT_TRUE(run.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 0) << err.toStdString();

    // Standard output holds the converted files' paths and nothing else.
    QStringList printed = QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n');
    printed.removeAll(QString());
    printed.sort();
    QStringList expected;
    for (int i = 1; i <= 6; ++i) {
        expected << QDir(output).filePath(QStringLiteral("clip%1.mp4").arg(i));
    }
    EXPECT_EQ(printed, expected) << err.toStdString();
    for (int i = 1; i <= 6; ++i) {
        const QString file = expected[i - 1];
        SCOPED_TRACE(file.toStdString());
        QProcess probe;
        probe.start(kApp + "/ffmpeg", {"-i", file});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QString info = QString::fromLocal8Bit(probe.readAllStandardError());
        EXPECT_TRUE(info.contains("Video: ")) << info.toStdString();
        EXPECT_TRUE(info.contains("Audio: ")) << info.toStdString();
        const QRegularExpressionMatch duration =
            QRegularExpression(QStringLiteral("Duration: 00:00:(\\d\\d\\.\\d\\d)")).match(info);
        ASSERT_TRUE(duration.hasMatch()) << info.toStdString();
        EXPECT_NEAR(duration.captured(1).toDouble(), Seconds(i), 0.15);
    }
    // Each job's exit code is 0, both workers ran, and the shared file is as it was.
    const QList<QByteArray> jobs = ReadAll(dir.filePath("jobs.log")).trimmed().split('\n');
    ASSERT_EQ(jobs.size(), 7); // a heading and one line per job
    for (const QByteArray& line : jobs.mid(1)) {
        EXPECT_EQ(line.split('\t').value(6), "0") << line.toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("home1")).isDir());
    EXPECT_TRUE(QFileInfo(dir.filePath("home2")).isDir());
    EXPECT_EQ(ReadAll(dir.filePath("shared.reg")), settings);
}
