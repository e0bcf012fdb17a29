/*
 * Gives tests the English texts, ready-made list records and small language files on disk.
 */
#pragma once

#include "joblist/TreeViewRecord.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <memory>

// The English texts of the application folder, loaded once.
inline const TXMLLanguage& EnglishTexts() {
    static TXMLLanguage language(QStringLiteral(QUORELL_APP_DIR "/Lang"));
    // The initialiser of this static runs the load, so it happens on the first call and later
    // calls return the same filled object.
    static const bool loaded = language.LoadLanguage(QStringLiteral("English"));
    (void)loaded;
    return language;
}

inline std::unique_ptr<TTreeViewRecord> MakeRecord(const QString& filename,
                                                   const QString& status = {}) {
    auto record = std::make_unique<TTreeViewRecord>();
    record->Filename = filename;
    record->Status = status;
    return record;
}

// Writes "<key>.xml" into the folder: a language file holding just the texts given.
inline bool WriteLanguageFile(const QString& folder, const QString& key,
                              const QMap<QString, QString>& texts) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language name=\"") +
                  key + QStringLiteral("\" Charset=\"1\">\n");
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        // Keys and texts go in as they are, so they must already be valid XML. The two-argument
        // arg() fills both places in one pass, so a "%1" inside a key is not replaced again.
        xml += QStringLiteral("  <String name=\"%1\">%2</String>\n").arg(it.key(), it.value());
    }
    xml += QStringLiteral("</Language>\n");
    QFile file(QDir(folder).filePath(key + QStringLiteral(".xml")));
    return file.open(QIODevice::WriteOnly) && file.write(xml.toUtf8()) > 0;
}
