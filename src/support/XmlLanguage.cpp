/*
 * Keeps the named texts of one language, read from an XML file in the language folder, and looks
 * them up by name. LoadLanguage fills the list that Text and ExpandTextReferences read;
 * ListLanguages parses files on its own and leaves that list alone. LangText and LangTextOr use
 * the one shared object from XMLLanguage, so a language must be loaded into it before they find
 * anything.
 */
#include "XmlLanguage.h"

#include "support/DebugLog.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"
#include "support/Xml.h"

#include <QFileInfo>
#include <QSet>

namespace {

const QString kExtension = QStringLiteral(".xml");

// A key names a file in the language folder only; anything that could lead elsewhere loads nothing.
bool IsPlainFileName(const QString& key) {
    return !key.isEmpty() && key != QStringLiteral(".") && key != QStringLiteral("..") &&
           !key.contains('/') && !key.contains('\\') && !key.contains(QChar(0));
}

ushort FoldAscii(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') ? static_cast<ushort>(u + ('a' - 'A')) : u;
}

// SameTextAscii without the two temporary copies; lookups run it for every entry.
bool SameKey(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

TXMLLanguage::TXMLLanguage(const QString& folder)
    : m_folder(folder.isEmpty() ? LangFolder() : WithTrailingBackslash(folder)) {}

bool TXMLLanguage::LoadLanguage(const QString& key) {
    if (!IsPlainFileName(key)) {
        Log(QStringLiteral("Language key is not a file name: ") + key);
        return false;
    }
    const QString path = m_folder + key + kExtension;
    // A missing file is an ordinary false without a log line; a file that exists but fails to
    // parse is logged below.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    // Read into locals first: the members change only once the whole file has been read, so a
    // failed load keeps the previous language.
    std::vector<TStringWithValue> entries;
    int charset = m_charset;
    try {
        const TXmlDocument doc = TXmlDocument::ParseFile(path, kLanguageFileLimit);
        xmlNodePtr root = doc.Root();
        if (root == nullptr) {
            return false;
        }
        bool ok = false;
        // Without the attribute the charset is 1; a value that is no number keeps the charset of
        // the previous load.
        const int value = GetAttr(root, QStringLiteral("Charset"), QStringLiteral("1")).toInt(&ok);
        if (ok) {
            charset = value;
        }
        for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
            if (IsElement(child) && SameTextAscii(NodeName(child), QStringLiteral("String"))) {
                entries.push_back({GetAttr(child, QStringLiteral("name")), NodeText(child)});
            }
        }
    } catch (const std::exception& error) {
        Log(QStringLiteral("Cannot load language %1: %2").arg(key, ExceptionMessage(error)));
        return false;
    }
    // m_lastHit points into m_entries, so it is cleared before the assignment below destroys the
    // old elements.
    m_lastHit.store(nullptr, std::memory_order_release);
    m_entries = std::move(entries);
    m_charset = charset;
    m_currentKey = key;
    return true;
}

// Tries the entry found last before scanning the list. That shortcut compares exactly, so a key in
// another letter case takes the scan, where the first entry that matches without case wins. An
// unknown key gives an empty text.
QString TXMLLanguage::Text(const QString& key) const {
    const TStringWithValue* hit = m_lastHit.load(std::memory_order_acquire);
    if (hit != nullptr && hit->Name == key) {
        return hit->Value;
    }
    for (const TStringWithValue& entry : m_entries) {
        if (SameKey(entry.Name, key)) {
            m_lastHit.store(&entry, std::memory_order_release);
            return entry.Value;
        }
    }
    return {};
}

QString TXMLLanguage::ExpandTextReferences(const QString& text) const {
    if (!text.contains('%')) {
        return text;
    }
    QString result = text;
    // Entries are applied in list order to the growing result, and in exact letter case, unlike
    // Text. If A is "%B%" and a later B is "x", "%A%" ends as "x"; with B listed before A it ends
    // as "%B%".
    for (const TStringWithValue& entry : m_entries) {
        result.replace('%' + entry.Name + '%', entry.Value, Qt::CaseSensitive);
    }
    return result;
}

std::vector<TStringWithValue> TXMLLanguage::ListLanguages(const QString& folder) const {
    const QString dir = folder.isEmpty() ? m_folder : WithTrailingBackslash(folder);
    std::vector<TStringWithValue> result;
    QSet<QString> seen;
    for (const QString& fileName : ListFiles(dir)) {
        const QString key = FileNameWithoutExt(fileName);
        const QString path = dir + key + kExtension;
        // Files that share a key lead to the same .xml path, so each key is handled once, and a
        // broken file is logged once.
        if (seen.contains(key) || !QFileInfo(path).isFile()) {
            continue;
        }
        seen.insert(key);
        try {
            const TXmlDocument doc = TXmlDocument::ParseFile(path, kLanguageFileLimit);
            if (xmlNodePtr root = doc.Root()) {
                result.push_back({key, GetAttr(root, QStringLiteral("name"), key)});
            }
        } catch (const std::exception& error) {
            Log(QStringLiteral("Skipping language file %1: %2").arg(path, ExceptionMessage(error)));
        }
    }
    return result;
}

// Affects later loads and listings; the texts already loaded stay.
void TXMLLanguage::SetFolder(const QString& folder) {
    m_folder = folder.isEmpty() ? LangFolder() : WithTrailingBackslash(folder);
}

TXMLLanguage& XMLLanguage() {
    static TXMLLanguage language;
    return language;
}

QString LangText(const char* key) {
    return XMLLanguage().Text(QLatin1String(key));
}

QString LangTextOr(const char* key, const char* english) {
    const QString text = LangText(key);
    // A missing entry and one with an empty text both fall back to the English.
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}
