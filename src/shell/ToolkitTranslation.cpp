/*
 * Swaps the translator for Qt's own texts when the program's language changes. The previous
 * translator is removed first, then the key is matched to a QLocale language and its qtbase file
 * is loaded. At most one such translator is kept, as a named child of the application.
 */
#include "ToolkitTranslation.h"

#include "support/DebugLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

const QString kTranslatorName = QStringLiteral("ToolkitTranslation");

// The language whose English name is the key, ignoring case; AnyLanguage when there is none.
QLocale::Language LanguageNamed(const QString& key) {
    // The loop starts after AnyLanguage, which is kept as the answer for no match.
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const auto language = static_cast<QLocale::Language>(value);
        if (QLocale::languageToString(language).compare(key, Qt::CaseInsensitive) == 0) {
            return language;
        }
    }
    return QLocale::AnyLanguage;
}

} // namespace

bool FollowLanguageWithToolkitTexts(const QString& languageKey) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    // The translator lives as a child of the application object, found again by its name.
    if (auto* old = app->findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
        // Removed before the English check below, so going from German to English brings back Qt's
        // built-in texts.
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    const QLocale::Language language = LanguageNamed(languageKey);
    if (language == QLocale::AnyLanguage || language == QLocale::English) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // For German this looks for a file such as qtbase_de.qm in Qt's translations folder.
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        Log(QStringLiteral("No toolkit translation for %1 in %2").arg(languageKey, folder));
        return false;
    }
    translator->setObjectName(kTranslatorName);
    // The application becomes the owner here, so release() below leaks nothing; on a failed load
    // the unique_ptr deletes the translator.
    translator->setParent(app);
    QCoreApplication::installTranslator(translator.release());
    return true;
}
