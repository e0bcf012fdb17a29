/*
 * Holds a tree of keys and typed values in memory and converts it to and from the text of the
 * settings file. Serialize walks the tree depth first and writes one section per key; Parse goes
 * through the text line by line, finds or makes the section's key with CreateKey and puts values
 * into it with SetKeyValue. The Append functions and the Parse functions are two halves of one
 * format, so a change to an escape or a prefix on one side needs its match on the other. Path
 * look-ups start at a nameless root, which stands for the empty path and has no section in the
 * file.
 */
#include "RegistryFile.h"

#include "support/StringUtils.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace {

// Parse wants this as the first line that is neither blank nor a comment, so changing it makes
// existing files unreadable.
const QByteArray kHeader = QByteArrayLiteral("Quorell Registry 1");
// The leading semicolon makes Parse skip the line as a comment; ReadGeneration finds it in the raw
// bytes instead.
const QByteArray kGenerationPrefix = QByteArrayLiteral("; generation ");
// Files written since the closing line was added say so near their top, so a file cut short at a
// line end is told from a whole one; older files have neither line and are read as they are.
const QLatin1String kSealNote("; whole when the last line is \"; end\"");
const QLatin1String kEndLine("; end");

// The names of the keys along a path; empty parts (doubled or outer backslashes) add no level.
auto SplitPath(const QString& path) {
    return QStringView(path).tokenize(u'\\', Qt::SkipEmptyParts);
}

// Folds A to Z only, so 'Q' equals 'q' while accented letters stay distinct, and the order of
// names does not depend on the locale.
char16_t FoldCase(char16_t ch) {
    return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + (u'a' - u'A')) : ch;
}

bool IsControl(char16_t ch) {
    return ch < 0x20 || ch == 0x7f;
}

// Key names go between the brackets of a section line without escapes, so a line break in one
// would split that line. Value names need no such check because AppendQuoted escapes them.
bool ValidKeyName(QStringView name) {
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar ch) { return IsControl(ch.unicode()); });
}

char HexDigit(unsigned value) {
    return "0123456789abcdef"[value & 0xfu];
}

// Writes the highest digit first and pads with zeros: 0x1f with 4 digits is shifted by 12, 8, 4
// and 0 and gives "001f". Bits above the requested digits are dropped.
void AppendHex(QString& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += QLatin1Char(HexDigit(value >> shift));
    }
}

// The text between double quotes with the file form's escapes.
void AppendQuoted(QString& out, const QString& text) {
    out += u'"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t ch = text[i].unicode();
        switch (ch) {
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'"':
            out += QLatin1String("\\\"");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        // A valid pair is copied whole and the index moves past its second half; otherwise the
        // next round would take that half for a lone surrogate and escape it.
        const bool pairStart = QChar::isHighSurrogate(ch) && i + 1 < size &&
                               QChar::isLowSurrogate(text[i + 1].unicode());
        if (pairStart) {
            out += text[i];
            out += text[++i];
        } else if (IsControl(ch) || QChar::isSurrogate(ch)) {
            // Lone surrogates have no UTF-8 form; they keep their code unit this way.
            out += QLatin1String("\\u");
            AppendHex(out, ch, 4);
        } else {
            out += text[i];
        }
    }
    out += u'"';
}

// The prefix tells ParseData which kind to restore: 255 becomes dword:000000ff, the bytes 01 and
// ff become hex:01,ff. Empty binary data leaves a bare "hex:", which ParseBytes accepts as zero
// bytes.
void AppendData(QString& out, const TRegData& data) {
    switch (data.Kind) {
    case TRegDataKind::String:
        AppendQuoted(out, data.Text);
        break;
    case TRegDataKind::Dword:
        out += QLatin1String("dword:");
        AppendHex(out, data.Number, 8);
        break;
    case TRegDataKind::Binary:
        out += QLatin1String("hex:");
        for (qsizetype i = 0; i < data.Bytes.size(); ++i) {
            if (i > 0) {
                out += u',';
            }
            AppendHex(out, static_cast<unsigned char>(data.Bytes[i]), 2);
        }
        break;
    }
}

// The key's section and those of its subkeys; path holds the key's path and is restored after.
void AppendKey(QString& out, const TRegKey& key, QString& path) {
    // The section line is written even when the key has no values, so an empty key survives saving
    // and loading.
    out += u'\n';
    out += u'[';
    out += path;
    out += QLatin1String("]\n");
    for (const auto& [name, data] : key.Values) {
        // The bare @ stands for the empty name. A value really named "@" is written in quotes, so
        // the two stay apart.
        if (name.isEmpty()) {
            out += u'@';
        } else {
            AppendQuoted(out, name);
        }
        out += u'=';
        AppendData(out, data);
        out += u'\n';
    }
    const qsizetype length = path.size();
    for (const auto& [name, child] : key.Keys) {
        path += u'\\';
        path += name;
        AppendKey(out, *child, path);
        path.truncate(length);
    }
}

// Reads a quoted text starting at pos (at the opening quote); pos ends after the closing quote.
bool ParseQuoted(QStringView line, qsizetype& pos, QString& text) {
    // On failure pos and text may be left part-way, so a caller must not use them after false.
    if (pos >= line.size() || line[pos] != u'"') {
        return false;
    }
    text.clear();
    ++pos;
    while (pos < line.size()) {
        const QChar ch = line[pos++];
        if (ch == u'"') {
            return true;
        }
        if (ch != u'\\') {
            text += ch;
            continue;
        }
        if (pos >= line.size()) {
            return false;
        }
        const QChar escaped = line[pos++];
        switch (escaped.unicode()) {
        case u'\\':
        case u'"':
            text += escaped;
            break;
        case u'n':
            text += u'\n';
            break;
        case u'r':
            text += u'\r';
            break;
        case u't':
            text += u'\t';
            break;
        case u'u': {
            // Checking for all four digits first keeps the reads in the loop inside the line.
            if (pos + 4 > line.size()) {
                return false;
            }
            unsigned code = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = HexDigitValue(line[pos++].unicode());
                if (digit < 0) {
                    return false;
                }
                code = code * 16 + static_cast<unsigned>(digit);
            }
            // The code unit is taken as it is, surrogate or not, so the lone ones escaped by
            // AppendQuoted come back unchanged.
            text += QChar(static_cast<char16_t>(code));
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Takes one to eight hex digits. Eight fill the 32 bits exactly, so the length limit is what
// prevents overflow; "ff" gives 15 * 16 + 15 = 255.
bool ParseDword(QStringView text, uint32_t& number) {
    if (text.isEmpty() || text.size() > 8) {
        return false;
    }
    number = 0;
    for (const QChar ch : text) {
        const int digit = HexDigitValue(ch.unicode());
        if (digit < 0) {
            return false;
        }
        number = number * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

bool ParseBytes(QStringView text, QByteArray& bytes) {
    bytes.clear();
    if (text.isEmpty()) {
        return true;
    }
    // Empty parts are kept here, unlike in SplitPath, so "01,,ff" or a trailing comma fails the
    // two-digit check.
    for (const QStringView part : text.tokenize(u',')) {
        const QStringView digits = part.trimmed();
        if (digits.size() != 2) {
            return false;
        }
        const int high = HexDigitValue(digits[0].unicode());
        const int low = HexDigitValue(digits[1].unicode());
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// Picks the kind from the start of the text and assigns data only once the whole text has parsed.
// Anything but blanks after a closing quote is refused.
bool ParseData(QStringView text, TRegData& data) {
    if (text.startsWith(u'"')) {
        qsizetype pos = 0;
        QString value;
        if (!ParseQuoted(text, pos, value) || !text.mid(pos).trimmed().isEmpty()) {
            return false;
        }
        data = TRegData::FromString(value);
        return true;
    }
    if (text.startsWith(QLatin1String("dword:"))) {
        uint32_t number = 0;
        if (!ParseDword(text.mid(6).trimmed(), number)) {
            return false;
        }
        data = TRegData::FromDword(number);
        return true;
    }
    if (text.startsWith(QLatin1String("hex:"))) {
        QByteArray bytes;
        if (!ParseBytes(text.mid(4).trimmed(), bytes)) {
            return false;
        }
        data = TRegData::FromBinary(bytes);
        return true;
    }
    return false;
}

} // namespace

TRegData TRegData::FromString(const QString& text) {
    TRegData data;
    data.Kind = TRegDataKind::String;
    data.Text = text;
    return data;
}

TRegData TRegData::FromDword(uint32_t number) {
    TRegData data;
    data.Kind = TRegDataKind::Dword;
    data.Number = number;
    return data;
}

TRegData TRegData::FromBinary(const QByteArray& bytes) {
    TRegData data;
    data.Kind = TRegDataKind::Binary;
    data.Bytes = bytes;
    return data;
}

// Names that differ only in ASCII case are equivalent, since neither is less than the other. When
// one name is the start of the other, the shorter comes first: "Key" before "key1".
bool TRegNameLess::operator()(QStringView a, QStringView b) const noexcept {
    const qsizetype size = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t x = FoldCase(a[i].unicode());
        const char16_t y = FoldCase(b[i].unicode());
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

TRegTree::TRegTree() : root_(std::make_unique<TRegKey>()) {}

// A path without names gives the root itself, not null.
const TRegKey* TRegTree::FindKey(const QString& path) const {
    const TRegKey* key = root_.get();
    for (const QStringView name : SplitPath(path)) {
        const auto it = key->Keys.find(name);
        if (it == key->Keys.end()) {
            return nullptr;
        }
        key = it->second.get();
    }
    return key;
}

TRegKey* TRegTree::CreateKey(const QString& path) {
    // The whole path is checked before a level is made, so an invalid name further down leaves no
    // half-created parents. A path without names is refused, which also keeps SetValue from
    // storing values in the root, where Serialize would not write them.
    bool any = false;
    for (const QStringView name : SplitPath(path)) {
        if (!ValidKeyName(name)) {
            return nullptr;
        }
        any = true;
    }
    if (!any) {
        return nullptr;
    }
    TRegKey* key = root_.get();
    for (const QStringView name : SplitPath(path)) {
        auto it = key->Keys.find(name);
        if (it == key->Keys.end()) {
            it = key->Keys.emplace(name.toString(), std::make_unique<TRegKey>()).first;
        }
        key = it->second.get();
    }
    return key;
}

bool TRegTree::DeleteKey(const QString& path) {
    TRegKey* parent = nullptr;
    TRegKey* key = root_.get();
    QStringView last;
    for (const QStringView name : SplitPath(path)) {
        // A missing name sets key to null; this catches it when more names follow, and the check
        // after the loop catches it when it was the last. A path without names leaves parent null,
        // so the root cannot be deleted.
        if (key == nullptr) {
            return false;
        }
        const auto it = key->Keys.find(name);
        parent = key;
        key = it == key->Keys.end() ? nullptr : it->second.get();
        last = name;
    }
    if (parent == nullptr || key == nullptr) {
        return false;
    }
    // The parent owns the key, so erasing the entry destroys everything below it as well.
    parent->Keys.erase(parent->Keys.find(last));
    return true;
}

bool TRegTree::DeleteValue(const QString& path, const QString& name) {
    TRegKey* key = root_.get();
    for (const QStringView part : SplitPath(path)) {
        const auto it = key->Keys.find(part);
        if (it == key->Keys.end()) {
            return false;
        }
        key = it->second.get();
    }
    // The key stays even when its last value goes.
    return key->Values.erase(name) > 0;
}

// The result points into the tree, so it must not be used after the value or its key is deleted.
const TRegData* TRegTree::FindValue(const QString& path, const QString& name) const {
    const TRegKey* key = FindKey(path);
    if (key == nullptr) {
        return nullptr;
    }
    const auto it = key->Values.find(name);
    return it == key->Values.end() ? nullptr : &it->second;
}

namespace {

// An existing value is replaced along with its kind. Parse uses this too, so when a name is
// repeated within a section the last line wins.
void SetKeyValue(TRegKey& key, const QString& name, const TRegData& data) {
    const auto it = key.Values.find(name);
    if (it == key.Values.end()) {
        key.Values.emplace(name, data);
    } else {
        it->second = data;
    }
}

} // namespace

// False means CreateKey refused the path, and nothing was stored.
bool TRegTree::SetValue(const QString& path, const QString& name, const TRegData& data) {
    TRegKey* key = CreateKey(path);
    if (key == nullptr) {
        return false;
    }
    SetKeyValue(*key, name, data);
    return true;
}

// The generation and the seal note must come before the first section: Parse looks for the
// generation in the first 256 bytes only and ignores a seal note once a section has begun.
QByteArray TRegTree::Serialize(const QString& generation) const {
    QString out;
    out += QLatin1String(kHeader);
    out += u'\n';
    out += QLatin1String(kGenerationPrefix);
    out += generation;
    out += u'\n';
    out += kSealNote;
    out += u'\n';
    QString path;
    for (const auto& [name, child] : root_->Keys) {
        path = name;
        AppendKey(out, *child, path);
    }
    out += u'\n';
    out += kEndLine;
    out += u'\n';
    return out.toUtf8();
}

QString TRegTree::ReadGeneration(const QByteArray& head) {
    // Searching with the line break in front matches only at the start of a line. With the
    // header's 18 characters the break is at 18, and the generation starts at 18 + 1 + 13 = 32. A
    // line without its closing break gives an empty result, not a shortened generation.
    const qsizetype start = head.indexOf("\n" + kGenerationPrefix);
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + 1 + kGenerationPrefix.size();
    const qsizetype end = head.indexOf('\n', from);
    if (end < 0) {
        return {};
    }
    return QString::fromLatin1(head.mid(from, end - from)).trimmed();
}

std::optional<TRegTree> TRegTree::Parse(const QByteArray& text, QString* error,
                                        QString* generation) {
    // Line number 0 marks a problem of the text as a whole, and the message then names no line.
    const auto fail = [error](qsizetype lineNumber, const QString& what) {
        if (error != nullptr) {
            *error =
                lineNumber > 0 ? QStringLiteral("line %1: %2").arg(lineNumber).arg(what) : what;
        }
        return std::nullopt;
    };
    TRegTree tree;
    // Read from the raw bytes before anything can fail, so the caller gets the generation even
    // when parsing is refused.
    if (generation != nullptr) {
        *generation = ReadGeneration(text.left(256));
    }
    // Zero bytes count as an empty store, but text with only blanks or comments fails below for
    // lack of a header.
    if (text.isEmpty()) {
        return tree;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString content = decoder(text);
    if (decoder.hasError()) {
        return fail(0, QStringLiteral("not UTF-8 text"));
    }

    bool headerSeen = false;
    bool sealed = false;
    QStringView lastLine;
    TRegKey* section = nullptr;
    qsizetype lineNumber = 0;
    for (const QStringView rawLine : QStringView(content).tokenize(u'\n')) {
        ++lineNumber;
        QStringView line = rawLine;
        // Dropping blanks at the end lets files with CRLF line ends be read; blanks inside a
        // quoted value are protected by the closing quote.
        while (!line.isEmpty() && line.back().isSpace()) {
            line.chop(1);
        }
        // Recorded before comments are skipped, because the closing line is itself a comment.
        if (!line.isEmpty()) {
            lastLine = line;
        }
        if (line == kSealNote && section == nullptr) {
            sealed = true;
        }
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        if (!headerSeen) {
            if (line != QLatin1String(kHeader)) {
                return fail(lineNumber, QStringLiteral("not a settings file"));
            }
            headerSeen = true;
            continue;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                return fail(lineNumber, QStringLiteral("unterminated key"));
            }
            // Only the outer brackets are removed, so a name may contain ']'. A section that
            // appears twice continues the same key.
            section = tree.CreateKey(line.mid(1, line.size() - 2).toString());
            if (section == nullptr) {
                return fail(lineNumber, QStringLiteral("invalid key"));
            }
            continue;
        }
        if (section == nullptr) {
            return fail(lineNumber, QStringLiteral("value outside a key"));
        }
        QString name;
        qsizetype pos = 0;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (!ParseQuoted(line, pos, name)) {
            return fail(lineNumber, QStringLiteral("invalid value name"));
        }
        TRegData data;
        // For "Width"=dword:0000000a the quoted name ends at pos 7, where the equals sign must
        // stand, and ParseData gets the text from 8 on, giving 10.
        if (pos >= line.size() || line[pos] != u'=' || !ParseData(line.mid(pos + 1), data)) {
            return fail(lineNumber, QStringLiteral("invalid value"));
        }
        SetKeyValue(*section, name, data);
    }
    if (!headerSeen) {
        return fail(lineNumber, QStringLiteral("not a settings file"));
    }
    // A file cut after a complete line passes every check above; only the missing closing line
    // reveals it.
    if (sealed && lastLine != kEndLine) {
        return fail(lineNumber,
                    QStringLiteral("cut short: the closing line \"%1\" is missing").arg(kEndLine));
    }
    return tree;
}
