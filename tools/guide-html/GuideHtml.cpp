/*
 * Turns Markdown into HTML with QTextDocument and then edits the resulting text. The page style
 * goes in at the end of the style element, and each heading from h1 to h6 is rebuilt with an id
 * made from its visible text by PlainText and HeadingAnchor.
 */
#include "GuideHtml.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace {

// Qt writes every block with zero margins; a page read in a browser wants its paragraphs apart.
// Only !important rules win over the inline styles of the blocks.
const char* const kPageStyle = R"css(
body { font-family: sans-serif !important; max-width: 52em; margin: 1em auto !important;
       padding: 0 1em; line-height: 1.4; }
p, li { margin-top: 0.4em !important; margin-bottom: 0.4em !important; }
h1, h2, h3, h4 { margin-top: 1.2em !important; margin-bottom: 0.5em !important; }
pre { margin: 0 !important; padding: 0 0.5em; background: #f2f2f2; }
table { border-collapse: collapse; }
td, th { padding: 0.2em 0.5em; }
img { max-width: 100%; }
)css";

// Tags go before the entities are decoded: the other way round, a heading's "&lt;b&gt;" would turn
// into "<b>" and be removed as a tag.
QString PlainText(const QString& html) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(tags);
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return text;
}

} // namespace

// "Save & open" becomes "save--open": the ampersand is dropped, but the blank on either side of it
// still gives a hyphen.
QString HeadingAnchor(const QString& heading) {
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) {
            anchor += c;
        } else if (c.isSpace()) {
            anchor += QLatin1Char('-');
        }
    }
    return anchor;
}

QString GuideHtml(const QString& markdown) {
    QTextDocument document;
    document.setMarkdown(markdown);
    QString html = document.toHtml();
    html.replace(QLatin1String("</style>"), QLatin1String(kPageStyle) + QLatin1String("</style>"));

    // The lazy match ends at the first closing tag of the same level, and a heading may run over
    // several lines.
    static const QRegularExpression heading(QStringLiteral("<h([1-6])([^>]*)>(.*?)</h\\1>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QString result;
    qsizetype done = 0;
    for (auto it = heading.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += html.mid(done, match.capturedStart() - done);
        // One arg() call fills all places in a single pass, so a heading that itself contains "%1"
        // is not changed.
        result += QStringLiteral("<h%1 id=\"%2\"%3>%4</h%1>")
                      .arg(match.captured(1), HeadingAnchor(PlainText(match.captured(3))),
                           match.captured(2), match.captured(3));
        done = match.capturedEnd();
    }
    // The rest after the last heading, or the whole page when there is none.
    result += html.mid(done);
    return result;
}
