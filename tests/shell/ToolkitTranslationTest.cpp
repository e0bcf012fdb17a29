/*
 * Checks that Qt's own texts, such as button labels and key names, follow the program's language.
 * Each step switches the language, then asks Qt for a translation and counts the translators that
 * belong to the application.
 */
#include "shell/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Only the German and French files matter, as the test loads no others.
bool ToolkitTranslationsInstalled() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return QFileInfo::exists(folder + "/qtbase_de.qm") &&
           QFileInfo::exists(folder + "/qtbase_fr.qm");
}

// Looked up anew on each call; with no translator installed, Qt returns the source text "Cancel".
QString Cancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

TEST(ToolkitTranslation, FollowsTheLanguageAndReplacesTheOneBefore) {
    if (!ToolkitTranslationsInstalled()) {
        GTEST_SKIP() << "Qt's translations are not installed";
    }
    EXPECT_TRUE(FollowLanguageWithToolkitTexts("German"));
    EXPECT_EQ(Cancel(), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QShortcut", "Ctrl"), "Strg");
    EXPECT_TRUE(FollowLanguageWithToolkitTexts("french"))
        << "the key's letter case does not matter";
    EXPECT_EQ(Cancel(), "Annuler");
    // Counted without a turn of the event loop, so the German translator must already be deleted,
    // not just scheduled for it.
    EXPECT_EQ(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly).size(), 1);

    // German is loaded before each key, so there is a translator to remove. The last key shows
    // that a path ending in a known name is refused.
    for (const char* key : {"English", "NoSuchLanguage", "", "../German"}) {
        EXPECT_TRUE(FollowLanguageWithToolkitTexts("German"));
        EXPECT_FALSE(FollowLanguageWithToolkitTexts(key)) << key;
        EXPECT_EQ(Cancel(), "Cancel") << key << ": the one before is gone";
        EXPECT_TRUE(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly).isEmpty());
    }
}
