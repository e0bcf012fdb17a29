// quorell-pack: writes protected package files and decodes them for support.

#include "package/Encryption.h"
#include "package/PackageWriter.h"
#include "support/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

// Gives back the exit code 1, so that main can report and leave in one statement.
int Fail(const QString& message) {
    std::fprintf(stderr, "quorell-pack: %s\n", qUtf8Printable(message));
    return 1;
}

// Throws when the file cannot be opened, so calls belong inside main's try block. An empty file
// gives an empty array, not an error.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorell-pack"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a document as a protected package file, or decodes one.\n"
                       "Without options the document is written unchanged."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("Document to protect."));
    parser.addPositionalArgument(QStringLiteral("output"),
                                 QStringLiteral("Package file to write."));
    const QCommandLineOption container(
        QStringLiteral("container"),
        QStringLiteral("Wrap the document in a container even without compression or encryption."));
    const QCommandLineOption compress(QStringLiteral("compress"),
                                      QStringLiteral("Compress the container's payload."));
    const QCommandLineOption encrypt(QStringLiteral("encrypt"),
                                     QStringLiteral("Encrypt the payload (cipher id 3)."));
    const QCommandLineOption cipherId(QStringLiteral("cipher-id"),
                                      QStringLiteral("Encrypt with cipher id 1-4."),
                                      QStringLiteral("id"));
    const QCommandLineOption key(
        QStringLiteral("key"),
        QStringLiteral("Key text of hexadecimal digits (default: the built-in key)."),
        QStringLiteral("hex"));
    const QCommandLineOption outer(
        QStringLiteral("outer-zlib"),
        QStringLiteral("Compress the whole document once more before it is packed."));
    const QCommandLineOption decode(
        QStringLiteral("decode"),
        QStringLiteral("Print the decoded document of a protected file to standard output."),
        QStringLiteral("file"));
    parser.addOptions({container, compress, encrypt, cipherId, key, outer, decode});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only options that were understood.
    parser.process(app);

    try {
        // Decoding is handled before the positional arguments are counted, so it needs neither an
        // input nor an output file and ignores any that are given.
        if (parser.isSet(decode)) {
            const QByteArray document = DecodeProtectedBytes(ReadFile(parser.value(decode)), true,
                                                             parser.value(key).toLatin1());
            // Written by its size and not as a C string, so a zero byte in the document does not
            // cut it short. The flush brings out a failure to write buffered data while the exit
            // code can still show it.
            std::fwrite(document.constData(), 1, static_cast<size_t>(document.size()), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        const QStringList files = parser.positionalArguments();
        if (files.size() != 2) {
            return Fail(QStringLiteral("expected an input and an output file (see --help)"));
        }
        TPackageOptions options;
        options.Container = parser.isSet(container);
        options.Compress = parser.isSet(compress);
        options.OuterZlib = parser.isSet(outer);
        options.KeyText = parser.value(key).toLatin1();
        // With neither this option nor --cipher-id, CipherId keeps the default of TPackageOptions.
        if (parser.isSet(encrypt)) {
            options.CipherId = 3;
        }
        // Comes after --encrypt and so wins over it: "--encrypt --cipher-id 2" gives 2. It also
        // works without --encrypt.
        if (parser.isSet(cipherId)) {
            bool ok = false;
            const int id = parser.value(cipherId).toInt(&ok);
            // The range is checked on the int, before the cast to eight bits: 260 would otherwise
            // turn into 4 and be accepted. Text that is no number leaves ok false.
            if (!ok || id < 1 || id > 4) {
                return Fail(QStringLiteral("the cipher id must be between 1 and 4"));
            }
            options.CipherId = static_cast<uint8_t>(id);
        }
        // The output comes first here, the reverse of the command line. The input is read
        // completely before WritePackageFile starts, so an input that cannot be opened leaves the
        // output file untouched.
        WritePackageFile(files[1], ReadFile(files[0]), options);
        return 0;
    } catch (const std::exception& error) {
        return Fail(ExceptionMessage(error));
    }
}
