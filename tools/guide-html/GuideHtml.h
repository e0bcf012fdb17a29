#pragma once

#include <QString>

// The user guide as one HTML page: the Markdown text laid out by Qt's own reader, given the
// spacing of a readable page, and every heading an anchor named as the guide's links name it
// ("Custom formats" is "#custom-formats").
QString GuideHtml(const QString& markdown);

// The anchor name of a heading: lower case, blanks as hyphens, other punctuation left out.
QString HeadingAnchor(const QString& heading);
