/*
 * Checks the layer over libxml2: finding nodes and attributes without regard to ASCII case,
 * parsing bytes or a file into a TXmlDocument, and saving one. Parse failures are expected as
 * EXmlError, which carries a message and a line, while a stop asked for by the caller arrives as
 * ELoadStopped. Node pointers belong to their document, so each test keeps the document alive for
 * as long as it uses them.
 */
#include "support/Xml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TXmlDocument Parse(const char* text) {
    return TXmlDocument::ParseBytes(QByteArray(text));
}

} // namespace

TEST(XmlNodes, FindNodeMatchesItselfThenOneLevelOfChildren) {
    const TXmlDocument doc = Parse("<Formats><!--Format--><Format>Format<Profile/></Format>"
                                   "<FORMAT id='2'/></Formats>");
    xmlNodePtr root = doc.Root();
    EXPECT_EQ(FindNode(root, "formats"), root); // the node itself, not a child
    xmlNodePtr format = FindNode(root, "format");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(NodeName(format), "Format"); // first in document order; the comment never matches
    EXPECT_EQ(FindNode(root, "Profile"), nullptr); // no grandchildren
    EXPECT_EQ(FindNode(format, "text"), nullptr);  // a text child is not an element named "text"
    EXPECT_EQ(FindNode(root, ""), nullptr);
    EXPECT_EQ(FindNode(nullptr, "Formats"), nullptr);
    // Only A to Z fold: other letters must be identical.
    const TXmlDocument unicode = Parse("<r><\xC3\x84x/></r>");
    // C3 84 and C3 A4 are the capital and small form of one letter, so this search fails on it,
    // while the next one differs just in x and X and matches.
    EXPECT_EQ(FindNode(unicode.Root(), QString::fromUtf8("\xC3\xA4X")), nullptr);
    EXPECT_NE(FindNode(unicode.Root(), QString::fromUtf8("\xC3\x84X")), nullptr);
}

TEST(XmlNodes, AttributesMatchWithoutCase) {
    // XML names are case-sensitive, so name and NAME may stand on one element. A lookup takes the
    // first in document order, even when the second is spelled exactly as asked.
    const TXmlDocument doc = Parse("<Format name='first' NAME='second' Empty='' Amp='a&amp;b'/>");
    xmlNodePtr root = doc.Root();
    EXPECT_EQ(GetAttr(root, "NAME", "x"), "first");
    EXPECT_EQ(AttrName(FindAttribute(root, "name")), "name");
    EXPECT_EQ(GetAttr(root, "Missing", "fallback"), "fallback");
    const QString empty = GetAttr(root, "empty", "fallback");
    EXPECT_TRUE(empty.isEmpty()); // present but empty is not the default
    EXPECT_EQ(GetAttr(root, "amp"), "a&b");
    EXPECT_EQ(FindAttribute(nullptr, "name"), nullptr);
    EXPECT_EQ(GetAttr(nullptr, "name", "d"), "d");
}

TEST(XmlDocument, ReportsParserErrorWithLine) {
    try {
        TXmlDocument::ParseBytes("<a>\n<b>\n</a>", "broken.xml");
        FAIL() << "no error";
    } catch (const EXmlError& error) {
        EXPECT_EQ(error.Line(), 3);
        EXPECT_TRUE(error.Message().startsWith("broken.xml: ")) << error.what();
    }
    EXPECT_THROW(TXmlDocument::ParseBytes(""), EXmlError);
    EXPECT_THROW(TXmlDocument::ParseFile("/nonexistent/file.xml"), EXmlError);
}

// Nested internal entities, ten times ten times ... "xxxxxxxxxx": expanded they would be 10 GB.
QByteArray EntityBomb(const QByteArray& use) {
    QByteArray text = "<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxx\">";
    // Level i refers ten times to level i-1: a0 has 10 characters, a1 has 100, and a9 would reach
    // 10 to the power of 10, while the document itself stays under 1 KB.
    for (int i = 1; i < 10; ++i) {
        text += "<!ENTITY a" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            text += "&a" + QByteArray::number(i - 1) + ";";
        }
        text += "\">";
    }
    return text + "]>" + use;
}

TEST(XmlDocument, DocumentsDeclaringEntitiesAreRefused) {
    QTemporaryDir dir;
    // The external entity points at a real file with known content, so that content could turn up
    // in the message if the parser followed the reference.
    const QString secret = dir.filePath("secret.txt");
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SECRET");
    file.close();
    const QByteArray external =
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret.toUtf8() + "\">]><r a='x'>&e;</r>";
    const std::pair<const char*, QByteArray> cases[] = {
        {"bomb in an attribute", EntityBomb("<r a='&a9;'/>")},
        {"bomb in the text", EntityBomb("<r>&a9;</r>")},
        {"declared, never used", "<!DOCTYPE r [\n<!ENTITY e 'x'>]><r/>"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p 'x'>]><r/>"},
        {"external entity", external},
    };
    for (const auto& [what, text] : cases) {
        try {
            TXmlDocument::ParseBytes(text, "hostile.xml");
            // ADD_FAILURE records the miss and goes on, where FAIL would leave the test and skip
            // the remaining cases.
            ADD_FAILURE() << what;
        } catch (const EXmlError& error) {
            EXPECT_TRUE(error.Message().startsWith("hostile.xml: the document declares entities"))
                << what << ": " << error.what();
            EXPECT_FALSE(error.Message().contains("SECRET")) << what;
        }
    }
    // The line of the first declaration is named.
    try {
        TXmlDocument::ParseBytes("<!DOCTYPE r [\n\n<!ENTITY e 'x'>]><r/>");
        ADD_FAILURE();
    } catch (const EXmlError& error) {
        EXPECT_EQ(error.Line(), 3);
    }

    // A document type without declarations is read; its external DTD is not fetched, and the
    // predefined entities and character references still work.
    const TXmlDocument withDtd = TXmlDocument::ParseBytes(
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/x.dtd\"><r a='&lt;&#x41;'>&amp;</r>");
    EXPECT_EQ(NodeName(withDtd.Root()), "r");
    EXPECT_EQ(GetAttr(withDtd.Root(), "a"), "<A");
    EXPECT_EQ(NodeText(withDtd.Root()), "&");
}

TEST(XmlDocument, AStopRequestGivesUpTheParseOfALongDocument) {
    // The text is about 109 KB, enough for the parser to ask the stop callback many times.
    QByteArray text = "<Formats>";
    for (int i = 0; i < 5000; ++i) {
        text += "<Format name=\"F" + QByteArray::number(i) + "\"/>";
    }
    text += "</Formats>";
    int asked = 0;
    EXPECT_THROW(TXmlDocument::ParseBytes(text, "long.xml", [&asked] { return ++asked == 3; }),
                 ELoadStopped);
    EXPECT_EQ(asked, 3); // nothing more was read
    // Asked all along, a parse that goes on gives the whole document.
    asked = 0;
    const TXmlDocument whole = TXmlDocument::ParseBytes(text, "long.xml", [&asked] {
        ++asked;
        return false;
    });
    // More than ten calls for the same text show that the third call above came in the middle of
    // the parse.
    EXPECT_GT(asked, 10);
    EXPECT_EQ(xmlChildElementCount(whole.Root()), 5000U);
    // A broken document is still an error of its own.
    EXPECT_THROW(TXmlDocument::ParseBytes(text.chopped(3), "long.xml", [] { return false; }),
                 EXmlError);
}

TEST(XmlDocument, SavesAtomicallyAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    TXmlDocument doc = TXmlDocument::Create("Formats");
    // Text and attribute are handed over unescaped. Saving has to escape what XML reserves, and
    // reading back must give the same strings.
    xmlNodePtr format = AddElement(doc.Root(), "Format", QString::fromUtf8("caf\xC3\xA9 & <tea>"));
    SetAttr(format, "Name", "A \"quoted\" name");
    doc.SaveToFile(path);
    // The exact listing also shows that no temporary file is left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.xml"});

    const TXmlDocument back = TXmlDocument::ParseFile(path);
    xmlNodePtr read = FindNode(back.Root(), "format");
    EXPECT_EQ(GetAttr(read, "name"), "A \"quoted\" name");
    EXPECT_EQ(NodeText(read), QString::fromUtf8("caf\xC3\xA9 & <tea>"));
    // Saving does not create a missing folder; it fails with EXmlError.
    EXPECT_THROW(doc.SaveToFile(dir.filePath("missing/out.xml")), EXmlError);
}
