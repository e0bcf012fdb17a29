/*
 * Checks how TXMLLanguage loads a language file, looks up texts by key, expands %key% references
 * and lists the languages of a folder. The files come from the application's Lang folder, from the
 * one in the source tree, or from a temporary directory that a test fills itself. A lookup needs
 * two steps first: construct the object with a folder, then load a language by its file name
 * without .xml. The last test goes through XMLLanguage() and LangTextOr instead, which work on one
 * shared object.
 */
#include "support/XmlLanguage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kAppLang = QStringLiteral(QUORELL_APP_DIR "/Lang");
const QString kSourceDir = QStringLiteral(QUORELL_SOURCE_DIR);

class LanguageFolder : public ::testing::Test {
protected:
    // A failed ASSERT here leaves just this helper, not the calling test. The file is closed on
    // return, so its content is complete before a language object reads it.
    void Write(const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir dir;
};

} // namespace

TEST(XmlLanguage, EnglishFileOfTheApplicationFolder) {
    TXMLLanguage language(kAppLang);
    EXPECT_EQ(language.Charset(), 0);
    EXPECT_TRUE(language.Text("cSReady").isEmpty()); // nothing before a language loads
    ASSERT_TRUE(language.LoadLanguage("English"));
    EXPECT_EQ(language.CurrentLanguage(), "English");
    EXPECT_EQ(language.Charset(), 1);
    EXPECT_EQ(language.Text("cSReady"), "Ready");
    EXPECT_EQ(language.Text("CSREADY"), "Ready");
    EXPECT_EQ(language.Text("cSProcessing"), "Processing: ");
    EXPECT_EQ(language.Text("cSDragNDrop"), "<Drag & Drop Video Files Here>");
    EXPECT_EQ(language.Text("cSTerminating"), "Terminating");
    EXPECT_EQ(language.Text("cSEncodingFailed"), "Encoding failed");
    EXPECT_EQ(language.Text("cSNoSuchKey"), "");
    EXPECT_EQ(language.ExpandTextReferences("%cSReady%/%cSQueued%"), "Ready/Queued");
    // References without an exact match stay as written, percent signs included. CSREADY is left
    // alone here although Text finds it above, because Text ignores case and references do not.
    EXPECT_EQ(language.ExpandTextReferences("%cSNoSuchKey% and %CSREADY%"),
              "%cSNoSuchKey% and %CSREADY%");

    const auto list = language.ListLanguages();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const TStringWithValue& entry) {
        return entry.Name == "English" && entry.Value == "English";
    }));
}

TEST(XmlLanguage, EnglishFileIsUtf8WithByteOrderMark) {
    QFile file(kSourceDir + "/data/Lang/English.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF<?xml"));
}

// Every key the program asks for in a string literal has an English text.
TEST(XmlLanguage, EveryKeyUsedInTheCodeHasAnEnglishEntry) {
    TXMLLanguage language(kSourceDir + "/data/Lang");
    ASSERT_TRUE(language.LoadLanguage("English"));
    // A key counts only when quotes or percent signs enclose it, and the capture drops them:
    // "cSReady" and %cSReady% both give cSReady.
    const QRegularExpression key(QStringLiteral("[\"%](cS[A-Za-z0-9_]+)[\"%]"));
    QSet<QString> missing;
    int files = 0;
    for (const QString& folder : {kSourceDir + "/src", kSourceDir + "/tools"}) {
        QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto& match : key.globalMatch(text)) {
                // Text is empty for an unknown key, so an entry that exists with an empty text is
                // reported too.
                if (language.Text(match.captured(1)).isEmpty()) {
                    missing.insert(match.captured(1));
                }
            }
        }
    }
    // A wrong source folder would yield no files and so no missing keys, and the next check would
    // pass without having looked at anything.
    EXPECT_GT(files, 0);
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(QStringList(missing.values()).join(", "));
}

TEST_F(LanguageFolder, LoadsAnyRootAndKeepsFileOrder) {
    // The file is Latin-1: byte EA is one letter there and must come back as the UTF-8 pair C3 AA.
    // Entries are String elements directly under the root, whatever the case of the element or
    // attribute name, so Other, the nested entry and the commented one are passed over.
    Write("Test.xml", "<?xml version='1.0' encoding='ISO-8859-1'?>\n"
                      "<Strings>\n"
                      "  <string name='cSReady'>Pr\xEAt</string>\n"
                      "  <String NAME='cSready'>second</String>\n"
                      "  <Other name='cSQueued'>ignored</Other>\n"
                      "  <Group><String name='cSError'>nested</String></Group>\n"
                      "  <!-- <String name='cSPaused'>comment</String> -->\n"
                      "  <String name='cSQueued'>En attente</String>\n"
                      "</Strings>\n");
    TXMLLanguage language(dir.path());
    ASSERT_TRUE(language.LoadLanguage("Test"));
    EXPECT_EQ(language.Charset(), 1); // no Charset attribute
    EXPECT_EQ(language.Text("cSReady"), QString::fromUtf8("Pr\xC3\xAAt"));
    EXPECT_EQ(language.Text("cSREADY"), QString::fromUtf8("Pr\xC3\xAAt")); // first entry wins
    // An entry spelled exactly cSready exists, yet Text ignores case and takes the first match, so
    // the later text cannot be reached this way.
    EXPECT_EQ(language.Text("cSready"), QString::fromUtf8("Pr\xC3\xAAt"));
    EXPECT_EQ(language.Text("cSQueued"), "En attente");
    EXPECT_EQ(language.Text("cSError"), "");
    EXPECT_EQ(language.Text("cSPaused"), "");
    // References are case-sensitive and use every entry in file order.
    EXPECT_EQ(language.ExpandTextReferences("%cSready%|%cSReady%"),
              QString::fromUtf8("second|Pr\xC3\xAAt"));
}

TEST_F(LanguageFolder, FailedLoadKeepsThePreviousLanguage) {
    // 204 differs from both 0 (nothing loaded) and 1 (no Charset attribute), so a failed load that
    // reset the value would show.
    Write("Good.xml", "<Language Charset='204'><String name='cSReady'>Ready</String></Language>");
    Write("Bad.xml", "<Language><String name='cSReady'>Broken</Language>");
    Write("Odd.xml", "<Language Charset='cyrillic'><String name='cSReady'>Odd</String></Language>");
    Write("Entities.xml", "<!DOCTYPE Language [<!ENTITY r 'Hostile'>]>"
                          "<Language><String name='cSReady'>&r;</String></Language>");
    // Inner.xml exists and is well formed, so Sub/Inner is refused for the path in the key and not
    // for a missing file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Sub"));
    Write("Sub/Inner.xml", "<Language><String name='cSReady'>Inner</String></Language>");
    TXMLLanguage language(dir.path());
    ASSERT_TRUE(language.LoadLanguage("Good"));
    for (const char* key :
         {"Bad", "Entities", "Missing", "", "../Good", "Sub/Inner", "Sub\\Inner"}) {
        EXPECT_FALSE(language.LoadLanguage(key)) << key;
        EXPECT_EQ(language.CurrentLanguage(), "Good");
        EXPECT_EQ(language.Text("cSReady"), "Ready");
        EXPECT_EQ(language.Charset(), 204);
    }
    // A Charset that is not a number leaves the one before.
    ASSERT_TRUE(language.LoadLanguage("Odd"));
    EXPECT_EQ(language.Charset(), 204);
    EXPECT_EQ(language.Text("cSReady"), "Odd");
}

TEST_F(LanguageFolder, ListingSkipsUnreadableFilesAndCountsEachLanguageOnce) {
    Write("German.xml", "<Language name='Deutsch'/>");
    Write("German.txt", "notes");
    Write("Plain.xml", "<Whatever/>");
    Write("Broken.xml", "<Language name='Broken'>");
    Write("Entities.xml", "<!DOCTYPE Language [<!ENTITY n 'Hostile'>]><Language name='&n;'/>");
    Write("Readme.txt", "no language");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.xml"));
    TXMLLanguage language(dir.path());
    auto list = language.ListLanguages();
    std::sort(list.begin(), list.end(),
              [](const TStringWithValue& a, const TStringWithValue& b) { return a.Name < b.Name; });
    ASSERT_EQ(list.size(), 2u);
    // Name is the file name without .xml; Value is the name attribute of the root, or the file
    // name again when there is none, as for Plain.
    EXPECT_EQ(list[0].Name, "German");
    EXPECT_EQ(list[0].Value, "Deutsch");
    EXPECT_EQ(list[1].Name, "Plain");
    EXPECT_EQ(list[1].Value, "Plain");
    EXPECT_TRUE(language.ListLanguages(dir.filePath("missing")).empty());
}

TEST(XmlLanguage, ConcurrentLookupsReturnTheirOwnTexts) {
    TXMLLanguage language(kAppLang);
    ASSERT_TRUE(language.LoadLanguage("English"));
    const std::vector<std::pair<QString, QString>> cases = {{"cSReady", "Ready"},
                                                            {"cSQueued", "Queued"},
                                                            {"cSConverting", "Converting"},
                                                            {"cSPaused", "Paused"},
                                                            {"cSmiUnmarkall", "Unmark all"}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const auto& [key, text] : cases) {
        // C++17 lambdas cannot capture structured bindings directly, so key and text are copied by
        // init-captures. The language object and the counter are shared by reference and must
        // outlive the threads.
        threads.emplace_back([&, key = key, text = text] {
            for (int i = 0; i < 20000; ++i) {
                // The five texts all differ, so a thread that received the text of another key
                // would count it as wrong.
                if (language.Text(key) != text) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(XmlLanguage, TextOrEnglishFallsBackOnlyWithoutAText) {
    // XMLLanguage() gives the same object on every call, so its state outlives this test. The
    // first expectation holds only if nothing earlier in the process has loaded a language into
    // it.
    XMLLanguage().SetFolder(kAppLang);
    EXPECT_EQ(LangTextOr("cSReady", "fallback"), "fallback") << "nothing loaded yet";
    ASSERT_TRUE(XMLLanguage().LoadLanguage("English"));
    EXPECT_EQ(LangTextOr("cSReady", "fallback"), "Ready");
    EXPECT_EQ(LangTextOr("cSNoSuchKey", "fallback"), "fallback");
    EXPECT_EQ(LangTextOr("", "Alle Dateien \xC3\xBC"), QString::fromUtf8("Alle Dateien \xC3\xBC"));
}
