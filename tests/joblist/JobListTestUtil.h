#pragma once

#include "joblist/TreeViewRecord.h"
#include "support/XmlLanguage.h"

#include <memory>

// The English texts of the application folder, loaded once.
inline const TXMLLanguage& EnglishTexts() {
    static TXMLLanguage language(QStringLiteral(QUORELL_APP_DIR "/Lang"));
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

// A worker reference for rows that must count as having one; it is never dereferenced.
inline TConverterThread* DummyWorker() {
    static char storage = 0;
    return reinterpret_cast<TConverterThread*>(&storage); // NOLINT
}
