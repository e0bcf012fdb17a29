#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>

// Finds the text standing at the place of "%PARAM%" in a pattern. Matching ignores the case of the
// letters A to Z only; the value is cut from the text in its own letter case.
bool ExtractParam(const QString& pattern, const QString& text, QString& value);

// "hh:mm:ss" of a duration in milliseconds; hours are not limited to two digits.
QString DurationText(int64_t milliseconds);

// A byte count as "1.5 Kb", "3.0 Mb", "1023 bytes"; empty for a negative count. The decimal
// separator is the user's locale's.
QString SizeText(int64_t bytes);

// Replaces each of the ten characters that are unsafe in file names (" % * / : < > ? \ |).
QString ReplaceUnsafeChars(const QString& text, QChar replacement);

// Formats a text with "%s" and "%d" placeholders, taking the arguments in order. "%%" is a percent
// sign; a placeholder without an argument is left as written.
QString FormatText(const QString& format, const QStringList& args);

// Lowers the letters A to Z only.
QString AsciiLower(const QString& text);

// True when both names are equal after lowering the letters A to Z.
bool SameTextAscii(const QString& a, const QString& b);

// "Prefix Name" for a name shown under a maker's or a brand's name, without saying the prefix
// twice: the name alone when the prefix is blank or the name already begins with it as a word
// (letters A to Z compared without case), so "Apple" and "Apple TV" give "Apple TV".
QString PrefixedName(const QString& prefix, const QString& name);

// The value of one hexadecimal digit (0-9, A-F, a-f), or -1 for any other character.
int HexDigitValue(char16_t c);

// Trims blanks and control characters (code points up to U+0020) at both ends.
QString TrimControl(const QString& text);

// The text with every line ending a line feed: "\r\n" and a lone "\r" (the encoder's progress
// lines end with one) become "\n".
QString WithLineFeeds(QString text);
