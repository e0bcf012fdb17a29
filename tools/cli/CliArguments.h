#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What the command line of the headless converter asks for.
struct CliArguments {
    QString rawOptions;
    QString extension;
    QString outputFolder;
    QStringList files;
    QStringList unreadableNames; // file arguments whose bytes a text cannot carry
    bool debug = false;
    bool help = false;
    QString error; // not empty when the command line is wrong
};

CliArguments ParseCliArguments(const QList<QByteArray>& arguments);

QString CliUsage();
