/*
 * Keeps a size-limited record of a job's commands and output. Both go through Append, which fills
 * a fixed head first and then a tail that sheds its oldest bytes. Text joins the two, with a note
 * on any gap, and LastLines reads backwards through that result. The buffers hold UTF-8 bytes,
 * which are decoded only in Text.
 */
#include "JobLog.h"

#include <algorithm>

namespace {

bool IsShellSafe(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           QStringView(u"@%+=:,./_-").contains(c);
}

QString ShellQuoted(const QString& argument) {
    // An empty argument is quoted too, since left bare it would vanish from the command.
    if (!argument.isEmpty() && std::all_of(argument.cbegin(), argument.cend(), IsShellSafe)) {
        return argument;
    }
    QString quoted = argument;
    // No escape works inside single quotes, so each quote closes them, adds an escaped one and
    // reopens them: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString ShellCommandText(const QString& program, const QStringList& arguments) {
    QString text = ShellQuoted(program);
    for (const QString& argument : arguments) {
        text += QLatin1Char(' ') + ShellQuoted(argument);
    }
    return text;
}

void TJobLog::AddCommand(const QString& program, const QStringList& arguments) {
    QString line;
    if (m_total > 0) {
        line = QStringLiteral("\n");
    }
    line += QStringLiteral("$ ") + ShellCommandText(program, arguments) + QLatin1Char('\n');
    Append(line.toUtf8());
}

void TJobLog::AddText(const QString& text) {
    Append(text.toUtf8());
}

void TJobLog::Clear() {
    m_head.clear();
    m_tail.clear();
    m_total = 0;
}

void TJobLog::Append(const QByteArray& utf8) {
    m_total += utf8.size();
    qsizetype used = 0;
    if (m_head.size() < KeepBytes) {
        used = std::min(utf8.size(), KeepBytes - m_head.size());
        m_head += utf8.left(used);
    }
    if (used == utf8.size()) {
        return;
    }
    m_tail += utf8.mid(used);
    // Trimmed only when twice the size, so appending stays cheap.
    if (m_tail.size() > 2 * KeepBytes) {
        m_tail.remove(0, m_tail.size() - KeepBytes);
    }
}

QString TJobLog::Text() const {
    QByteArray tail = m_tail;
    if (tail.size() > KeepBytes) {
        tail.remove(0, tail.size() - KeepBytes);
    }
    const qint64 cut = m_total - m_head.size() - tail.size();
    if (cut <= 0) {
        // Nothing was dropped, so the bytes are joined before decoding; a character split between
        // head and tail comes out whole.
        return QString::fromUtf8(m_head + tail);
    }
    // The kept tail starts at a line's start, so no character or line is shown in part.
    if (const qsizetype lineEnd = tail.indexOf('\n'); lineEnd >= 0 && lineEnd + 1 < tail.size()) {
        tail.remove(0, lineEnd + 1);
    }
    // Counted again, because moving to a line's start may have dropped more than `cut`.
    const qint64 dropped = m_total - m_head.size() - tail.size();
    return QString::fromUtf8(m_head) +
           QStringLiteral("\n[... %1 bytes of the log left out here ...]\n").arg(dropped) +
           QString::fromUtf8(tail);
}

QStringList TJobLog::LastLines(int count) const {
    QStringList lines;
    const QString text = Text();
    qsizetype end = text.size();
    while (end > 0 && lines.size() < count) {
        qsizetype start = end - 1;
        while (start >= 0 && text[start] != QLatin1Char('\n') && text[start] != QLatin1Char('\r')) {
            --start;
        }
        const QString line = text.mid(start + 1, end - start - 1);
        if (!line.trimmed().isEmpty()) {
            lines.prepend(line);
        }
        // The line end found bounds the next line, so "\r\n" yields an empty line that is skipped;
        // -1 ends the loop.
        end = start;
    }
    return lines;
}
