// The shipped language files against the English one: same keys, same placeholders, sensible
// accelerators.

#include "support/Xml.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The macro has to be a string literal, as it is joined with the rest at compile time. The tests
// therefore read the files in the source tree.
const QString kLangDir = QStringLiteral(QUORELL_SOURCE_DIR "/data/Lang");

// Keys and Texts are filled together. Because the map holds one entry per key, a difference in
// their sizes reveals a duplicate.
struct TLanguageFile {
    QString DisplayName;
    QStringList Keys; // in file order, duplicates kept
    QMap<QString, QString> Texts;
};

TLanguageFile ReadLanguageFile(const QString& path) {
    TLanguageFile file;
    const TXmlDocument doc = TXmlDocument::ParseFile(path);
    file.DisplayName = GetAttr(doc.Root(), QStringLiteral("name"));
    // Looks at direct children of the root only and passes over text nodes, comments and elements
    // with other names.
    for (xmlNodePtr child = doc.Root()->children; child != nullptr; child = child->next) {
        if (IsElement(child) && NodeName(child) == QStringLiteral("String")) {
            const QString key = GetAttr(child, QStringLiteral("name"));
            file.Keys.append(key);
            // For a duplicate key the later text replaces the earlier one, while Keys records
            // both.
            file.Texts.insert(key, NodeText(child));
        }
    }
    return file;
}

// The "%s" and "%d" placeholders in their order; "%%" is a percent sign and no placeholder.
QString Placeholders(const QString& text) {
    // "%%" is matched too, so that its second sign is used up. Otherwise "%%d" would be read as a
    // percent sign followed by the placeholder "%d".
    static const QRegularExpression placeholder(QStringLiteral("%[%sd]"));
    QString result;
    for (const auto& match : placeholder.globalMatch(text)) {
        if (match.captured() != QStringLiteral("%%")) {
            result += match.captured();
        }
    }
    return result;
}

// The number of accelerator marks: an '&' before the character it marks ("&&" is a plain
// ampersand, and so is one before a space, as in "Drag & Drop").
int Accelerators(const QString& text) {
    int count = 0;
    // Stopping one short keeps text[i + 1] in range; an '&' at the very end marks nothing and
    // isn't counted.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                // Steps over the second '&' of the pair, so that in "&&B" it isn't taken for a
                // mark on the B.
                ++i;
            } else if (!text[i + 1].isSpace()) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

TEST(LanguageFiles, EveryFileHasEnglishKeysPlaceholdersAndAccelerators) {
    const TLanguageFile english = ReadLanguageFile(kLangDir + "/English.xml");
    // Guards against a nearly empty English file, with which the comparisons below would have
    // little to compare.
    ASSERT_GT(english.Keys.size(), 100);
    ASSERT_EQ(english.Keys.size(), english.Texts.size()) << "English has a key twice";

    const QStringList files = QDir(kLangDir).entryList({"*.xml"}, QDir::Files, QDir::Name);
    // English plus the translations the program ships.
    for (const char* name : {"German", "French", "Spanish", "Russian", "Chinese"}) {
        EXPECT_TRUE(files.contains(QLatin1String(name) + ".xml")) << name;
    }
    // Covers every XML file in the folder, including English itself and languages not named in the
    // list above.
    for (const QString& fileName : files) {
        SCOPED_TRACE(fileName.toStdString());
        const TLanguageFile language = ReadLanguageFile(kLangDir + '/' + fileName);
        EXPECT_FALSE(language.DisplayName.isEmpty());
        QStringList twice = language.Keys;
        twice.removeDuplicates();
        EXPECT_EQ(twice.size(), language.Keys.size()) << "a key appears twice";
        for (const QString& key : english.Keys) {
            if (!language.Texts.contains(key)) {
                ADD_FAILURE() << "missing key " << key.toStdString();
                // Leaves out the comparisons for a missing key, whose empty text would only add
                // misleading failures.
                continue;
            }
            const QString& text = language.Texts[key];
            const QString& englishText = english.Texts[key];
            // Order counts as well as number: if English has "%s" before "%d", a translation that
            // swaps them gives "%d%s" and fails.
            EXPECT_EQ(Placeholders(text), Placeholders(englishText)) << key.toStdString();
            EXPECT_EQ(Accelerators(text), Accelerators(englishText)) << key.toStdString();
            // A text may be blank only where the English one is blank, and must be blank there.
            EXPECT_EQ(text.trimmed().isEmpty(), englishText.trimmed().isEmpty())
                << key.toStdString();
        }
        // The loop above finds keys missing from the translation; this one finds keys English
        // doesn't have.
        for (const QString& key : language.Keys) {
            EXPECT_TRUE(english.Texts.contains(key)) << "extra key " << key.toStdString();
        }
    }
}

// Pins down the two counting helpers, since a mistake in them could let the comparison of the
// files pass wrongly.
TEST(LanguageFiles, PlaceholderAndAcceleratorCounting) {
    EXPECT_EQ(Placeholders("About %s %s"), "%s%s");
    EXPECT_EQ(Placeholders("%d%% of %s"), "%d%s");
    EXPECT_EQ(Placeholders("100%% done, %x"), "");
    EXPECT_EQ(Accelerators("&Back"), 1);
    EXPECT_EQ(Accelerators("Drag && Drop"), 0);
    EXPECT_EQ(Accelerators("<Drag & Drop Video Files Here>"), 0);
    // The accelerator letter may stand in brackets after the text, as in scripts without Latin
    // letters; it still counts as one.
    EXPECT_EQ(Accelerators("上一步(&B)"), 1);
}
