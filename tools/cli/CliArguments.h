#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// What the command line of the headless converter asks for.
struct CliArguments {
    enum class Mode { Raw, Catalogue, List, Watch };

    Mode mode = Mode::Catalogue;
    // The raw form: encoder options given as they are.
    QString rawOptions;
    QString extension;
    // The catalogue form.
    QString format;
    QString profile;
    QStringList sets; // OPTION=ITEM
    QStringList batches;
    QString saveBatch;
    std::optional<int> threads;
    std::optional<int> priority;
    // The catalogue form encodes every stream, also those that already fit the profile.
    bool noCopy = false;
    // The catalogue form: the size each output is to fill, in bytes; 0 for none.
    int64_t targetBytes = 0;
    // Prints each file's expected output size and the total instead of converting.
    bool estimate = false;
    // Converts also when the expected outputs do not fit into the output folder's free space.
    bool force = false;

    // The watch form: the folder watched, and how long a file must stay unchanged to be taken.
    QString watchFolder;
    int settleSeconds = 5;

    QString outputFolder;
    // One log file per job is written here when the job ends; empty: none.
    QString logDir;
    QStringList files;
    QStringList unreadableNames; // file arguments whose bytes a text cannot carry
    // A settings file used instead of the user's own for this run; it is read, never written.
    QString settingsFile;
    // Standard output carries only the path of each converted file, one per line (a path that
    // holds a line break or another control character in double quotes with escapes), or with
    // print0 each path as it is followed by a NUL byte.
    bool printOutput = false;
    bool print0 = false;
    bool debug = false;
    bool help = false;
    bool version = false;
    QString error; // not empty when the command line is wrong
};

CliArguments ParseCliArguments(const QList<QByteArray>& arguments);

QString CliUsage();
