/*
 * Fills the catalogue from the protected shipped document and then from the user's own document on
 * top of it. LoadFromFile decodes the file into memory and passes it to LoadFromStream, which
 * reads categories, options, containers and formats in that order. The user's sections come last,
 * so they can build on the shipped options and containers. When the user's document fails and may
 * be skipped, everything is cleared and the shipped part is read again.
 */
#include "catalogue/CatalogueDocument.h"
#include "catalogue/CatalogueErrors.h"
#include "catalogue/CustomFormats.h"
#include "catalogue/VideoSettings.h"
#include "package/Encryption.h"
#include "package/PackageErrors.h"
#include "support/DebugLog.h"
#include "support/FileUtils.h"
#include "support/Xml.h"
#include "support/XmlLanguage.h"

#include <QBuffer>
#include <QFile>

TVideoSettings::~TVideoSettings() = default;

void TVideoSettings::Clear() {
    // Reset before the lists are emptied, because it points at an item of Formats.
    CurrentFormat = nullptr;
    Categories.Clear();
    Params.Clear();
    OutputFormats.Clear();
    Formats.Clear();
}

void TVideoSettings::LoadFromFile(const QString& path) {
    Log(QStringLiteral("TVideoSettings.LoadFromFile ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EPackageError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    QBuffer decoded;
    decoded.open(QIODevice::ReadWrite);
    try {
        DecodeProtectedStream(file, decoded, true);
    } catch (const EPackageError& error) {
        throw EPackageError(QStringLiteral("%1: %2").arg(path, error.Message()));
    }
    // LoadFromStream reads from the current position, so the buffer goes back to its start after
    // being written.
    decoded.seek(0);
    LoadFromStream(decoded, path);
}

void TVideoSettings::LoadFromStream(QIODevice& stream, const QString& documentName) {
    Clear();
    CustomFormatsProblem.clear();
    const QString shippedName = documentName.isEmpty() ? QStringLiteral("catalogue") : documentName;
    // Kept as bytes because the shipped document may be parsed twice, and the stream is read to
    // its end here.
    const QByteArray shippedBytes = stream.readAll();
    const auto checkStop = [this] {
        if (StopRequested && StopRequested()) {
            throw ELoadStopped();
        }
    };
    const auto loadShipped = [&](TCatalogueReader& reader) {
        checkStop();
        const TXmlDocument shipped =
            TXmlDocument::ParseBytes(shippedBytes, shippedName, StopRequested);
        reader.SetDocumentName(shippedName);
        xmlNodePtr root = shipped.Root();
        reader.LoadCategories(root);
        reader.LoadParams(root);
        reader.LoadOutputFormats(root);
        reader.LoadFormats(root, false);
    };
    const TXMLLanguage& language = Language != nullptr ? *Language : XMLLanguage();
    {
        // The reader keeps name indexes over the catalogue's lists. The block ends its life before
        // Clear empties those lists, and a second pass gets a fresh reader.
        TCatalogueReader reader(*this, language);
        loadShipped(reader);

        const QString userPath =
            CustomFormatsPath.isEmpty() ? CustomFormatsFileName() : CustomFormatsPath;
        try {
            checkStop();
            // Without a file (the folder cannot be written) the user simply has no formats of
            // their own.
            const TXmlDocument user =
                EnsureCustomFormatsFile(userPath)
                    ? TXmlDocument::ParseFile(userPath, kListFileLimit, StopRequested)
                    : EmptyCustomFormatsDocument();
            checkStop();
            reader.SetDocumentName(userPath);
            reader.LoadOutputFormats(user.Root());
            reader.LoadFormats(user.Root(), true);
        } catch (const TError& error) {
            // When the failure is passed on, the lists keep whatever had been read by then; Clear
            // runs only on the skipping path.
            if (!SkipBrokenCustomFormats) {
                throw;
            }
            // A parse error's message names its line already.
            CustomFormatsProblem =
                QStringLiteral("Your custom formats cannot be loaded: %1. Only the shipped "
                               "formats are listed; the file %2 was left as it is.")
                    .arg(error.Message(), userPath);
            Log(CustomFormatsProblem);
        }
    }
    // Clear leaves CustomFormatsProblem alone, so the message is still there for the caller after
    // the second pass.
    if (!CustomFormatsProblem.isEmpty()) {
        // The user's document may have left half its formats behind: start again without it.
        Clear();
        TCatalogueReader reader(*this, language);
        loadShipped(reader);
    }

    // Every option now lives in its container; the master list was needed only to build them.
    Params.Clear();
}

QString PackageFileName() {
    return ApplicationFolder() + QStringLiteral("Converter_2.0.zip.enc");
}

std::unique_ptr<TVideoSettings> CreateVideoSettings() {
    auto settings = std::make_unique<TVideoSettings>();
    settings->LoadFromFile(PackageFileName());
    return settings;
}
