#pragma once

#include "support/StringWithValue.h"

#include <QString>
#include <atomic>
#include <vector>

// The texts of one language, read from "<key>.xml" in the language folder. Every text the user
// sees is fetched from here by a key beginning with "cS"; a key without an entry gives empty text.
//
// Text() may be called from worker threads while the user-interface thread reads too: a lookup
// reads the last-hit pointer once and takes both name and text from that entry. Entries are only
// replaced by LoadLanguage, which runs while no conversion runs.
class TXMLLanguage {
public:
    // The folder of the language files; empty means the Lang folder of the application folder.
    explicit TXMLLanguage(const QString& folder = {});

    TXMLLanguage(const TXMLLanguage&) = delete;
    TXMLLanguage& operator=(const TXMLLanguage&) = delete;

    // Loads "<key>.xml" from the language folder. False when the key is not a plain file name,
    // the file is missing or it cannot be parsed; the current language then stays as it was.
    bool LoadLanguage(const QString& key);

    // The text of the first entry whose name equals the key ignoring ASCII case, or empty text.
    QString Text(const QString& key) const;

    // Key of the language last loaded successfully; empty until then.
    QString CurrentLanguage() const { return m_currentKey; }

    // Font character set of the loaded language (1 when the file names none; 0 before any load).
    int Charset() const { return m_charset; }

    // Replaces every "%name%" of each entry, in file order, by the entry's text (case-sensitive).
    QString ExpandTextReferences(const QString& text) const;

    // (key, display name) of each language file in the folder (the language folder by default),
    // in the order the file system lists them. A file that cannot be parsed is skipped and logged.
    std::vector<TStringWithValue> ListLanguages(const QString& folder = {}) const;

    // The folder language files are loaded from, with a trailing separator.
    QString Folder() const { return m_folder; }
    // Loads and lists from another folder from now on (a test's own languages); empty means the
    // Lang folder of the application folder. The texts loaded stay until the next load.
    void SetFolder(const QString& folder);

private:
    QString m_folder;
    std::vector<TStringWithValue> m_entries;
    QString m_currentKey;
    int m_charset = 0;
    mutable std::atomic<const TStringWithValue*> m_lastHit{nullptr};
};

// The process-wide language object; it starts empty, so texts are empty until a language loads.
TXMLLanguage& XMLLanguage();

// The text of a key in the process-wide language.
QString LangText(const char* key);

// The text of a key in the process-wide language, or the English text given when the language
// has none (no language loaded yet, or a file without the key).
QString LangTextOr(const char* key, const char* english);
