/*
 * Turns a document into the bytes of a protected file and stores them. WritePackage checks the
 * options, deflates the document if asked, then picks one of three forms: a container encoded by
 * TEncryption, a plain container or the bare content. WritePackageFile has all the bytes before it
 * replaces the target, so a rejected option leaves the old file alone.
 */
#include "PackageWriter.h"

#include "package/Encryption.h"
#include "package/PackageErrors.h"
#include "package/ZlibStreams.h"
#include "support/WholeFile.h"

#include <QtEndian>
#include <stdexcept>

QByteArray WritePackage(const QByteArray& document, const TPackageOptions& options) {
    if (options.CipherId > static_cast<uint8_t>(TEncryptionMethod::tetRijndael)) {
        throw std::invalid_argument("The cipher id must be between 0 and 4");
    }
    // Checked even with cipher id 0, so a malformed key text is refused whether or not it is used.
    if (!options.KeyText.isEmpty()) {
        KeyBytesFromText(options.KeyText); // rejects a key text that is not hexadecimal
    }
    const QByteArray content = options.OuterZlib ? ZCompress(document, 9) : document;
    if (options.Compress || options.CipherId != 0) {
        TEncryption encryption;
        encryption.SetEncryptionMethod(static_cast<TEncryptionMethod>(options.CipherId));
        encryption.SetEncryptionSendKey(options.KeyText);
        encryption.SetUseCompression(options.Compress);
        return encryption.EncryptBytes(content);
    }
    // Empty content gets no header; 10 bytes of content become 26, as the header takes 12 + 4.
    if (options.Container && !content.isEmpty()) {
        QByteArray out = QByteArrayLiteral("BINARYSTREAM");
        out.append(4, '\0'); // flags 0: neither compressed nor encrypted
        return out + content;
    }
    return content;
}

void WritePackageFile(const QString& path, const QByteArray& document,
                      const TPackageOptions& options) {
    const QByteArray bytes = WritePackage(document, options);
    if (const QString reason = ReplaceFileWhole(path, bytes); !reason.isEmpty()) {
        throw EPackageError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
}
