/*
 * Checks that command line splitting undoes argument quoting. A table fixes the splitting rules
 * first; after that, QuoteArgument is judged only through SplitCommandLine, which must give back
 * the original text whatever quoting was chosen. Results are compared as single strings made by
 * Show, so a failure prints the whole list.
 */
#include "platform/CommandLine.h"

#include "TestMedia.h" // readable QString values in failure messages

#include <gtest/gtest.h>

namespace {

QString Show(const QStringList& list) {
    return QLatin1Char('[') + list.join(QStringLiteral("|")) + QLatin1Char(']');
}

TEST(SplitCommandLine, Cases) {
    // Spaces and tabs separate arguments outside quotes, and quoted parts join onto the text
    // beside them. Before a quote, two backslashes stand for one, and an odd one left over makes
    // the quote literal: three give one backslash and a quote character, while four give two and
    // the quote opens or closes. Inside quotes a doubled quote is a literal one, and a missing
    // closing quote is taken to be at the end of the line.
    const struct {
        const char* line;
        QStringList args;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead   trail  ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        // Backslashes are literal unless a double quote follows them.
        {"C:\\dir\\file a\\\\b", {"C:\\dir\\file", "a\\\\b"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"a\\\\\\\\\"b c\"", {"a\\\\b c"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"-i \"in put.mp4\" -y -v 10 -stats -b:v 800k \"out.mp4\"",
         {"-i", "in put.mp4", "-y", "-v", "10", "-stats", "-b:v", "800k", "out.mp4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(SplitCommandLine(QString::fromUtf8(c.line))), Show(c.args)) << c.line;
    }
}

TEST(QuoteArgument, FileNamesRoundTrip) {
    const QString names[] = {
        QStringLiteral("/videos/plain.mp4"),
        QStringLiteral("/videos/with space/my clip.avi"),
        QStringLiteral("/videos/say \"hi\".mkv"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("back\\slash\\\"quote"),
        QStringLiteral("ends with backslash\\"),
        QStringLiteral("ends with two\\\\"),
        QStringLiteral("\\\\\\"),
        QStringLiteral("-leading-dash.mp4"),
        QStringLiteral("-y"),
        QString::fromUtf8("/v\xc3\xad"
                          "deos/\xe6\x98\xa0\xe7\x94\xbb \xd0\xba\xd0\xb8\xd0\xbd\xd0\xbe "
                          "\xf0\x9f\x8e\xac.mp4"),
        QStringLiteral("tab\there"),
        QStringLiteral("%PARAM% & | ; $HOME `x` 'y' *"),
        QString(),
        QStringLiteral("/videos/") + QString(242, 'n'),
        QStringLiteral("/v/") + QString(120, '"') + QString(127, '\\'),
    };
    for (const QString& name : names) {
        const QString quoted = QuoteArgument(name);
        EXPECT_EQ(Show(SplitCommandLine(quoted)), Show({name})) << quoted.toStdString();
        // Within a whole command line the name stays exactly one argument.
        const QString line = QStringLiteral("-i ") + quoted + QStringLiteral(" -y ") + quoted;
        // An empty name that got lost would show here: the list must have four items, [-i||-y|],
        // not two.
        EXPECT_EQ(Show(SplitCommandLine(line)), Show({"-i", name, "-y", name}))
            << line.toStdString();
    }
}

// Every text of up to four characters made of the characters that matter to the splitter.
TEST(QuoteArgument, AllShortTextsRoundTrip) {
    const QString alphabet = QStringLiteral("a \"\\");
    QStringList texts{QString()};
    for (int length = 1; length <= 4; ++length) {
        QStringList longer;
        for (const QString& text : texts) {
            // Extends just the texts of the previous length; taking the shorter ones again would
            // produce duplicates.
            if (text.size() == length - 1) {
                for (const QChar c : alphabet) {
                    longer << text + c;
                }
            }
        }
        texts << longer;
    }
    ASSERT_EQ(texts.size(), 1 + 4 + 16 + 64 + 256);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& first = texts.at(i);
        // Pairs each text with its mirror, the empty one with four backslashes, so that
        // backslashes at an argument's end meet the separator and the argument after it.
        const QString& second = texts.at(texts.size() - 1 - i);
        const QString line = QuoteArgument(first) + ' ' + QuoteArgument(second);
        EXPECT_EQ(Show(SplitCommandLine(line)), Show({first, second})) << line.toStdString();
    }
}

} // namespace
