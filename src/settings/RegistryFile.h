#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

// The registry kept in memory and its text file form.
//
// Keys form a tree below one root; a key path names the keys from the root down, joined with
// backslashes. Key and value names are compared without regard to the case of the letters A to Z,
// and each keeps the spelling it was first created with.
//
// File form, one line each (UTF-8):
//
//   Quorell Registry 1
//   ; generation 5f0c3e9a1d2b4c68
//   ; whole when the last line is "; end"
//
//   [Software\Quorell]
//   "Language"="English"
//   "FirstTime"=dword:00000001
//   "Factor"=hex:00,00,00,00,00,00,f0,3f
//
//   ; end
//
// Every key has a section, parents before their subkeys. In quoted texts a backslash, a double
// quote and control characters are escaped (\\ \" \n \r \t \uXXXX). Empty lines and lines starting
// with ';' are ignored. The generation changes with every save. A file that carries the third
// line but does not end with "; end" was cut short and is not a settings file; files without that
// line (written before it was added) are read without the check.

// The three kinds of data the store keeps: text, 32-bit number, bytes.
enum class TRegDataKind { String, Dword, Binary };

struct TRegData {
    TRegDataKind Kind = TRegDataKind::String;
    QString Text;        // String
    uint32_t Number = 0; // Dword
    QByteArray Bytes;    // Binary

    static TRegData FromString(const QString& text);
    static TRegData FromDword(uint32_t number);
    static TRegData FromBinary(const QByteArray& bytes);
    bool operator==(const TRegData& other) const = default;
};

// Orders names as the registry compares them: the letters A to Z as their lower case.
struct TRegNameLess {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept;
};

// Each name is kept as first written.
struct TRegKey {
    std::map<QString, TRegData, TRegNameLess> Values;
    std::map<QString, std::unique_ptr<TRegKey>, TRegNameLess> Keys;
};

class TRegTree {
public:
    TRegTree();

    // The key at the path, or nullptr when it does not exist. The empty path is the root.
    const TRegKey* FindKey(const QString& path) const;

    // The key at the path, created with its missing parents; nullptr for a path that names no key
    // (empty, or with a name holding a control character).
    TRegKey* CreateKey(const QString& path);

    // Deletes the key with everything below it; false when it did not exist.
    bool DeleteKey(const QString& path);

    // The value's data, or nullptr.
    const TRegData* FindValue(const QString& path, const QString& name) const;

    // Writes a value, creating the key; false when the path names no key.
    bool SetValue(const QString& path, const QString& name, const TRegData& data);

    // Deletes a value; false when it did not exist.
    bool DeleteValue(const QString& path, const QString& name);

    bool IsEmpty() const { return root_->Keys.empty() && root_->Values.empty(); }

    // The file form with the given generation.
    QByteArray Serialize(const QString& generation) const;

    // Reads the file form; nullopt with an error text for a text that is not one. An empty text is
    // an empty tree.
    static std::optional<TRegTree> Parse(const QByteArray& text, QString* error,
                                         QString* generation = nullptr);

    // The generation of a file form read from its first lines; empty when it has none.
    static QString ReadGeneration(const QByteArray& head);

private:
    std::unique_ptr<TRegKey> root_;
};
