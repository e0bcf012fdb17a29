#pragma once

#include "package/Ciphers.h"

#include <QByteArray>
#include <QString>

// How a document is written as a protected file.
struct TPackageOptions {
    // Wrap the document in a container even without compression or encryption (flags 0).
    // Compression or a cipher id always make a container.
    bool Container = false;
    // Compress the container's payload.
    bool Compress = false;
    // Cipher id 1 to 4 encrypts (each is Twofish); 0 does not.
    uint8_t CipherId = 0;
    // Key text of hexadecimal digits; empty for the built-in key.
    QByteArray KeyText;
    // Deflate the whole document once more before it goes into the container (or, without a
    // container, as the whole file).
    bool OuterZlib = false;
};

// The bytes of a protected file holding the document. Throws std::invalid_argument for a cipher
// id above 4 or a key text that is not hexadecimal.
QByteArray WritePackage(const QByteArray& document, const TPackageOptions& options);

// Writes the protected file through a temporary file renamed over the target. Throws
// EPackageError when it cannot be written.
void WritePackageFile(const QString& path, const QByteArray& document,
                      const TPackageOptions& options);
