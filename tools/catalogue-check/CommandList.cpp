/*
 * Turns jobs into the text of their encoder commands and compares that text with a recorded file,
 * without running the encoder. JobCommands plans every job with placeholder paths, so no real path
 * gets into the text. CommandFileText and ReadCommandFile are counterparts that share kIndent, and
 * CommandDifferences pairs the two lists by key. CheckCommandFile and RecordCommandFile tie these
 * together and add the file access and the result code.
 */
#include "CommandList.h"

#include "engine/JobLog.h"
#include "engine/JobPlan.h"
#include "engine/VideoConverter.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace {

// Only text: nothing here opens these paths. Changing one changes the commands built from it,
// which then differ from those in existing files.
const QString kVideoClip = QStringLiteral("/clips/reference.mp4");
const QString kAudioClip = QStringLiteral("/clips/reference.wav");
const QString kOutputFolder = QStringLiteral("/out");
const QString kIndent = QStringLiteral("    ");

// The fixed digits keep the name equal from run to run; a varying name would make the commands
// differ each time.
QString TempOutput(const QString& extension) {
    return kOutputFolder + QLatin1Char('/') + QLatin1String(kUnfinishedOutputPrefix) +
           QStringLiteral("00000000") + extension;
}

// The command of the plan's conversion step for a job whose input information is known (so that
// the plan holds no media query).
QString PlannedCommand(const TCheckJob& job, const QString& clip) {
    const TJobPaths paths{
        TempOutput(job.Extension), kOutputFolder + QStringLiteral("/check") + job.Extension, {}};
    const TJobPlan plan = MakeJobPlan({clip, TVideoInfo{}}, job.Pairs, {}, paths);
    QStringList commands;
    // Two steps give "ffmpeg ... && ffmpeg ..."; the fixed program name keeps the configured
    // encoder path out of the text.
    for (const TJobStep& step : plan.Steps) {
        commands << ShellCommandText(QStringLiteral("ffmpeg"), step.Arguments);
    }
    return commands.join(QStringLiteral(" && "));
}

TRecordedCommand Recorded(const TCheckJob& job, const QString& clipName, const QString& clip) {
    return {job.Title + QStringLiteral(" (") + clipName + QLatin1Char(')'),
            PlannedCommand(job, clip)};
}

} // namespace

std::vector<TRecordedCommand> JobCommands(const std::vector<TCheckJob>& jobs) {
    std::vector<TRecordedCommand> commands;
    for (const TCheckJob& job : jobs) {
        commands.push_back(Recorded(job, QStringLiteral("video clip"), kVideoClip));
        if (job.AudioOnly) {
            commands.push_back(Recorded(job, QStringLiteral("audio clip"), kAudioClip));
        }
    }
    return commands;
}

// An entry is exactly two lines, so neither a key nor a command may hold a line break, and a key
// must not begin with kIndent.
QString CommandFileText(const std::vector<TRecordedCommand>& commands) {
    QString text;
    for (const TRecordedCommand& command : commands) {
        text += command.Key + QLatin1Char('\n') + kIndent + command.Command + QLatin1Char('\n');
    }
    return text;
}

std::vector<TRecordedCommand> ReadCommandFile(const QString& text) {
    std::vector<TRecordedCommand> commands;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // An indented line belongs to the last key read; before the first key it is taken as a key
        // itself. A key without a command line keeps an empty command.
        if (line.startsWith(kIndent) && !commands.empty()) {
            commands.back().Command = line.mid(kIndent.size());
        } else {
            commands.push_back({line, {}});
        }
    }
    return commands;
}

QStringList CommandDifferences(const std::vector<TRecordedCommand>& recorded,
                               const std::vector<TRecordedCommand>& present) {
    QHash<QString, QString> now;
    // insert replaces, so of two present commands with one key the later one is compared.
    for (const TRecordedCommand& command : present) {
        now.insert(command.Key, command.Command);
    }
    QStringList differences;
    QSet<QString> seen;
    for (const TRecordedCommand& command : recorded) {
        seen.insert(command.Key);
        const auto found = now.constFind(command.Key);
        if (found == now.cend()) {
            differences << QStringLiteral("%1: recorded, but no such job now").arg(command.Key);
        } else if (*found != command.Command) {
            differences << QStringLiteral("%1: changed\n  recorded: %2\n  now:      %3")
                               .arg(command.Key, command.Command, *found);
        }
    }
    // Second pass for the other direction: keys that only the present jobs have. Differences thus
    // follow the recorded order first, with new jobs last.
    for (const TRecordedCommand& command : present) {
        if (!seen.contains(command.Key)) {
            differences << QStringLiteral("%1: not recorded").arg(command.Key);
        }
    }
    return differences;
}

int CheckCommandFile(const std::vector<TCheckJob>& jobs, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quorell-catalogue-check: cannot read %s\n",
                     QFile::encodeName(path).constData());
        return 2;
    }
    const std::vector<TRecordedCommand> recorded =
        ReadCommandFile(QString::fromUtf8(file.readAll()));
    const std::vector<TRecordedCommand> present = JobCommands(jobs);
    const QStringList differences = CommandDifferences(recorded, present);
    for (const QString& difference : differences) {
        std::printf("CHANGED %s\n", difference.toLocal8Bit().constData());
    }
    const auto total = static_cast<qsizetype>(std::max(recorded.size(), present.size()));
    std::printf("commands unchanged: %lld of %lld\n",
                static_cast<long long>(total - differences.size()), static_cast<long long>(total));
    return differences.isEmpty() ? 0 : 1;
}

int RecordCommandFile(const std::vector<TCheckJob>& jobs, const QString& path) {
    QSaveFile file(path);
    const std::vector<TRecordedCommand> commands = JobCommands(jobs);
    // QSaveFile replaces the target only in commit, so a failed open or write leaves an earlier
    // record as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(CommandFileText(commands).toUtf8()) < 0 ||
        !file.commit()) {
        std::fprintf(stderr, "quorell-catalogue-check: cannot write %s\n",
                     QFile::encodeName(path).constData());
        return 2;
    }
    std::printf("%zu commands recorded\n", commands.size());
    return 0;
}
