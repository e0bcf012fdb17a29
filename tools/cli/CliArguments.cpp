/*
 * Turns the raw argument bytes of the converter into one CliArguments value and holds the usage
 * text. Parsing runs in two passes: a loop reads the arguments in order and stops at the first
 * error, then checks across options choose the mode and reject combinations that do not go
 * together. Nothing is thrown or printed here; a wrong command line comes back as a non-empty
 * error, which the caller has to test before it uses the other fields. Small helpers check number
 * ranges and what a watch excludes.
 */
#include "CliArguments.h"

#include "support/ByteSize.h"
#include "support/FileUtils.h"

#include <QFile>

namespace {

// Both bounds are allowed values. Empty text, text with other characters in it and numbers too
// large for an int all fail in toInt, so they give nullopt just as an out-of-range number does:
// with bounds 1 and 5, "5" gives 5, while "6", "x" and "" give nothing.
std::optional<int> Number(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// What the watch form cannot be given with; empty when nothing.
QString WatchConflict(const CliArguments& result, bool rawOrList) {
    // The checks run in order and the first conflict found is the one told, so a command line with
    // several conflicts names them one run at a time.
    if (rawOrList) {
        return QStringLiteral("--watch takes a catalogue format, not --raw-options or --list");
    }
    if (result.format.isEmpty()) {
        return QStringLiteral("--watch needs --format");
    }
    // File names that could not be decoded count as files here, so they are refused as well
    // instead of being dropped without a word.
    if (!result.files.isEmpty() || !result.unreadableNames.isEmpty() || !result.batches.isEmpty() ||
        !result.saveBatch.isEmpty()) {
        return QStringLiteral("--watch takes no files, --batch or --save-batch");
    }
    // This catches --print0 too, because parsing it also sets printOutput.
    if (result.printOutput) {
        return QStringLiteral("--watch writes its log on standard output: no --print-output");
    }
    if (result.estimate) {
        return QStringLiteral("--watch takes no --estimate");
    }
    return {};
}

} // namespace

// Options and files may be mixed in any order. When an option that holds a single value is
// repeated, the later value replaces the earlier one; --set, --batch and file names add up in the
// order given. The loop starts at 1 because the first entry is the program's own name.
CliArguments ParseCliArguments(const QList<QByteArray>& arguments) {
    CliArguments result;
    const auto text = [](const QByteArray& bytes) { return QFile::decodeName(bytes); };
    bool onlyFiles = false;
    bool raw = false;
    bool list = false;
    bool settle = false;
    for (qsizetype i = 1; i < arguments.size() && result.error.isEmpty(); ++i) {
        const QByteArray& bytes = arguments.at(i);
        const QString arg = text(bytes);
        // Takes the next argument as the option's value by moving i forward, so the loop does not
        // see it again. The value is not checked for a leading dash, which is what lets
        // "--priority -2" work. With nothing left it sets the error and returns an empty string;
        // callers therefore test result.error before they judge the value, or their own message
        // would replace "needs a value".
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size()) {
                result.error = arg + QStringLiteral(" needs a value");
                return {};
            }
            return text(arguments.at(++i));
        };
        // After "--" this is false for every name, so all later arguments fall through to the file
        // branches, even one spelled like an option.
        const auto is = [&](const char* name) { return !onlyFiles && arg == QLatin1String(name); };
        if (is("--")) {
            onlyFiles = true;
        } else if (is("--raw-options")) {
            raw = true;
            result.rawOptions = value();
        } else if (is("--extension")) {
            result.extension = value();
        } else if (is("--output")) {
            result.outputFolder = value();
        } else if (is("--log-dir")) {
            result.logDir = value();
            // An empty folder given on purpose has to be refused here: later code reads an empty
            // logDir as no log folder wanted.
            if (result.error.isEmpty() && result.logDir.isEmpty()) {
                result.error = QStringLiteral("--log-dir needs a folder");
            }
        } else if (is("--watch")) {
            result.watchFolder = value();
            // The mode is chosen further down by whether watchFolder is empty, so an empty value
            // would otherwise make the run look as if --watch had not been given.
            if (result.error.isEmpty() && result.watchFolder.isEmpty()) {
                result.error = QStringLiteral("--watch needs a folder");
            }
        } else if (is("--settle")) {
            const QString n = value();
            const std::optional<int> seconds = Number(n, 1, 86400);
            if (result.error.isEmpty() && !seconds) {
                result.error = QStringLiteral("--settle takes 1 to 86400 seconds, not ") + n;
            }
            // On a bad number the default stays in place, but the error set above already ends the
            // loop. The settle flag is kept apart because the value alone cannot show that the
            // option was given: "--settle 5" equals the default.
            result.settleSeconds = seconds.value_or(result.settleSeconds);
            settle = true;
        } else if (is("--list")) {
            list = true;
        } else if (is("--format")) {
            result.format = value();
        } else if (is("--profile")) {
            result.profile = value();
        } else if (is("--set")) {
            const QString set = value();
            // Only the presence of '=' is checked here; whether the option and item exist is not
            // known at this point.
            if (result.error.isEmpty() && !set.contains('=')) {
                result.error = QStringLiteral("--set needs OPTION=ITEM, not ") + set;
            }
            result.sets << set;
        } else if (is("--batch")) {
            result.batches << value();
        } else if (is("--save-batch")) {
            result.saveBatch = value();
        } else if (is("--threads")) {
            const QString n = value();
            // The field stays an optional, so a caller can tell "not given" from any number the
            // user chose.
            result.threads = Number(n, 1, 5);
            if (result.error.isEmpty() && !result.threads) {
                result.error = QStringLiteral("--threads takes 1 to 5, not ") + n;
            }
        } else if (is("--priority")) {
            const QString n = value();
            result.priority = Number(n, -2, 2);
            if (result.error.isEmpty() && !result.priority) {
                result.error = QStringLiteral("--priority takes -2 to 2, not ") + n;
            }
        } else if (is("--target-size")) {
            const QString size = value();
            const std::optional<int64_t> bytes = ParseByteSize(size);
            if (result.error.isEmpty() && !bytes) {
                result.error = QStringLiteral("--target-size takes a size such as 25M, 700MB, "
                                              "1.5GiB or 2000000, not ") +
                               size;
            }
            // Zero stands for no target size, which is also what the raw form's check below relies
            // on.
            result.targetBytes = bytes.value_or(0);
        } else if (is("--no-copy")) {
            result.noCopy = true;
        } else if (is("--estimate")) {
            result.estimate = true;
        } else if (is("--force")) {
            result.force = true;
        } else if (is("--settings")) {
            result.settingsFile = value();
        } else if (is("--print-output")) {
            result.printOutput = true;
        } else if (is("--print0")) {
            // Implies --print-output, so code that only asks whether standard output is reserved
            // for paths need not test print0.
            result.printOutput = true;
            result.print0 = true;
        } else if (is("--debug") || is("-debug")) {
            result.debug = true;
        } else if (is("--help") || is("-h")) {
            result.help = true;
        } else if (is("--version")) {
            result.version = true;
        } else if (!onlyFiles && arg.startsWith('-') && arg.size() > 1) {
            result.error = QStringLiteral("unknown option ") + arg;
        } else if (!PathRoundTrips(bytes)) {
            result.unreadableNames << arg;
        } else {
            result.files << arg;
        }
    }
    // Help and version skip the checks below, so "--help" alone is not refused for lacking a
    // format or files. The mode keeps its default then, so the caller must look at these flags
    // before the mode. An error met anywhere in the loop is still set, even when --help came
    // first.
    if (!result.error.isEmpty() || result.help || result.version) {
        return result;
    }
    // Unreadable names count as input, so a run given nothing else does not claim that there were
    // no input files.
    const bool anyInput =
        !result.files.isEmpty() || !result.unreadableNames.isEmpty() || !result.batches.isEmpty();
    // The watch is settled first and returns at once, because the checks after it demand input
    // files, which a watch must not have.
    if (!result.watchFolder.isEmpty()) {
        result.mode = CliArguments::Mode::Watch;
        result.error = WatchConflict(result, raw || list);
        return result;
    }
    // From here on each check runs only while no error is set, so the first problem found is the
    // one told. --list is tested before --raw-options and wins when both are given.
    if (settle) {
        result.error = QStringLiteral("--settle needs --watch");
    } else if (list) {
        result.mode = CliArguments::Mode::List;
    } else if (raw) {
        result.mode = CliArguments::Mode::Raw;
        if (result.extension.isEmpty()) {
            result.error = QStringLiteral("--extension is required with --raw-options");
        } else if (!result.extension.startsWith('.')) {
            // Both spellings are accepted: "mp4" becomes ".mp4", and ".mp4" stays as it is.
            result.extension.prepend('.');
        }
        // An estimate converts nothing and so needs no output folder.
        if (result.error.isEmpty() && result.outputFolder.isEmpty() && !result.estimate) {
            result.error = QStringLiteral("--output is required with --raw-options");
        }
        if (result.error.isEmpty() && !result.batches.isEmpty()) {
            result.error = QStringLiteral("--batch needs --format");
        }
        if (result.error.isEmpty() && result.targetBytes > 0) {
            result.error = QStringLiteral("--target-size needs --format: the raw form's options "
                                          "are given as they are");
        }
    } else if (result.format.isEmpty()) {
        result.error = QStringLiteral("--format (or --raw-options, or --list) is required");
    }
    // Listing is the only mode reaching this point that works without input.
    if (result.error.isEmpty() && result.mode != CliArguments::Mode::List && !anyInput) {
        result.error = QStringLiteral("no input files");
    }
    return result;
}

// The limits and defaults in this text are typed in by hand: threads 1 to 5 and priority -2 to 2
// repeat the bounds in ParseCliArguments, the 5 seconds repeat settleSeconds, and the 20 log lines
// repeat JobLogFiles::FailureLines. A change to one of those needs a change here as well.
QString CliUsage() {
    return QStringLiteral(
        "Usage:\n"
        "  quorell-cli [--settings FILE] --list\n"
        "  quorell-cli --version\n"
        "  quorell-cli [--settings FILE] --format NAME [--profile NAME] [--output DIR]\n"
        "              [--threads 1-5] [--priority -2..2] [--set OPTION=ITEM ...]\n"
        "              [--batch FILE ...] [--save-batch FILE] [--print-output | --print0]\n"
        "              [--log-dir DIR] [--no-copy] [--target-size SIZE] [--force]\n"
        "              [--debug] FILE...\n"
        "  quorell-cli [--settings FILE] --estimate --format NAME [--profile NAME]\n"
        "              [--set OPTION=ITEM ...] [--batch FILE ...] [--no-copy] FILE...\n"
        "  quorell-cli [--settings FILE] --watch DIR --format NAME [--settle SECONDS]\n"
        "              [--profile NAME] [--output OUT] [--threads 1-5] [--priority -2..2]\n"
        "              [--set OPTION=ITEM ...] [--log-dir DIR] [--no-copy]\n"
        "              [--target-size SIZE] [--debug]\n"
        "  quorell-cli --raw-options \"OPTIONS\" --extension .EXT --output DIR [--threads 1-5]\n"
        "              [--print-output | --print0] [--log-dir DIR] [--force] [--debug] FILE...\n"
        "  quorell-cli --estimate --raw-options \"OPTIONS\" --extension .EXT FILE...\n"
        "\n"
        "The catalogue form converts the files (and the jobs of XML or text batch lists) into a\n"
        "format of the catalogue, with the format's saved profile and option values unless told\n"
        "otherwise; --save-batch writes the queue as a batch list instead of converting.\n"
        "A video or audio stream that already is what the profile would make is copied as it\n"
        "is (the job's log says why); --no-copy encodes every stream.\n"
        "--target-size SIZE makes each output fill SIZE without going over it: the video is\n"
        "encoded in two passes at the bitrate that fills it after the sound and the container\n"
        "(sound alone at such a bitrate), and encoded again at a corrected bitrate when the\n"
        "result misses. K, M, G are powers of 1000, Ki, Mi, Gi powers of 1024, a plain number\n"
        "is bytes (25M, 700MB, 4.7G, 1.5GiB). A size that cannot be met (the sound alone is\n"
        "larger, the picture would get under 0.03 bits per pixel, the duration is unknown)\n"
        "fails the job before it is encoded, naming the smallest size that would work.\n"
        "The raw form converts each file with the encoder options as given, one at a time unless\n"
        "--threads says otherwise.\n"
        "--settings FILE takes the settings (format, profile, option values, output folder,\n"
        "language) from FILE, a settings file of the program, for this run only; FILE is not\n"
        "changed. --print-output writes only the path of each converted file to standard\n"
        "output, one per line, everything else to standard error; a path holding a line break\n"
        "or another control character is written in double quotes with C escapes (\\n, \\\\,\n"
        "\\\", \\ooo). --print0 writes each path as it is, ended by a NUL byte (xargs -0).\n"
        "--watch DIR converts every media file that appears in DIR or below once it has not\n"
        "changed for --settle seconds (5 unless told), into the same place below the output\n"
        "folder (DIR/a/clip.mov becomes OUT/a/clip.mp4), and goes on until SIGINT or SIGTERM.\n"
        "Files already there are converted too, unless a state file beside the settings says\n"
        "they were converted (or failed) before and they have not changed since. OUT may not\n"
        "lie inside DIR. Each step is written to standard output with the local time.\n"
        "--estimate prints each file's expected output size and the total, converting nothing\n"
        "(exit 0): from the profile's bitrates and the input's duration (bitrate), from the\n"
        "sizes of the streams that are copied, or, for constant quality profiles, from three\n"
        "2-second sample encodes of each file at low priority (samples). Before converting,\n"
        "the expected outputs are compared with the output folder's free space: when they do\n"
        "not fit, nothing is converted and the exit code is 1, unless --force is given. Files\n"
        "of unknown size count as 0; constant quality files are sampled for this only when the\n"
        "free space is less than ten times their inputs' size.\n"
        "--version prints the program's version and the encoder it runs, with that encoder's own\n"
        "version line.\n"
        "--log-dir DIR writes the log of each job (the encoder's commands and everything it\n"
        "wrote) into DIR when the job ends, named after the input (clip.mkv.log); a name that\n"
        "is taken gets a number (clip.mkv - 1.log), no file is replaced. Without it, a job\n"
        "that fails prints its reason and the last 20 lines of its log to standard error.\n"
        "\n"
        "Exit codes: 0 every file converted (or estimated); 1 a file or job failed (or nothing\n"
        "to do, or the outputs would not fit, or the output or log folder or a log file cannot\n"
        "be written); 2 the command line is wrong (an\n"
        "unknown format, profile or option, or a settings file that cannot be read); 128 + N\n"
        "stopped by signal N. A watch ends with 128 + N when a signal stops it, the clean end,\n"
        "and with 1 when it cannot start (no such folder, OUT inside DIR, an unreadable state\n"
        "file).\n");
}
