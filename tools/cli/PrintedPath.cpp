/*
 * Turns a path into the bytes to print: raw with a NUL, as a plain line, or quoted with escapes
 * when it starts with a quote or holds a control byte.
 */
#include "PrintedPath.h"

#include <algorithm>

namespace {

bool IsControl(char ch) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20 without
    // the cast.
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7f;
}

} // namespace

QByteArray PrintedOutputPath(const QByteArray& nativePath, bool nulEnded) {
    if (nulEnded) {
        return nativePath + '\0';
    }
    const bool plain = !nativePath.startsWith('"') &&
                       std::none_of(nativePath.cbegin(), nativePath.cend(), IsControl);
    if (plain) {
        return nativePath + '\n';
    }
    QByteArray line = "\"";
    for (const char ch : nativePath) {
        switch (ch) {
        case '\\':
            line += "\\\\";
            break;
        case '"':
            line += "\\\"";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            if (IsControl(ch)) {
                const auto byte = static_cast<unsigned char>(ch);
                // Three octal digits, high bits first: 0x1b gives \033 and 0x7f gives \177.
                line += '\\';
                line += char('0' + (byte >> 6));
                line += char('0' + ((byte >> 3) & 7));
                line += char('0' + (byte & 7));
            } else {
                line += ch;
            }
        }
    }
    return line + "\"\n";
}
