#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The command as a POSIX shell would take it: each argument bare when it holds only characters a
// shell leaves alone, otherwise in single quotes.
QString ShellCommandText(const QString& program, const QStringList& arguments);

// The log of one job: for each step the command as a shell shows it and everything the encoder
// wrote. Bounded: of a very long log the first KeepBytes and the last KeepBytes (as UTF-8) are
// kept, and a line between them says how much was cut. Plain data, used on one thread.
class TJobLog {
public:
    static constexpr qsizetype KeepBytes = qsizetype{512} * 1024;

    // Starts a step's part: a blank line unless the log is empty, then "$ " and the command.
    void AddCommand(const QString& program, const QStringList& arguments);
    // Text as it came (the encoder's own line ends are kept).
    void AddText(const QString& text);
    void Clear();

    bool IsEmpty() const { return m_head.isEmpty(); }
    // The bytes given in all, kept or not.
    qint64 TotalBytes() const { return m_total; }
    // The whole log as it is kept, with the note on what was cut.
    QString Text() const;
    // The last `count` non-empty lines (carriage returns end lines too), oldest first.
    QStringList LastLines(int count) const;

private:
    void Append(const QByteArray& utf8);

    QByteArray m_head;
    // What came after the head: its last KeepBytes at least, trimmed in large steps.
    QByteArray m_tail;
    qint64 m_total = 0;
};
