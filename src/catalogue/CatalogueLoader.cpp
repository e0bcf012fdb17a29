#include "catalogue/CatalogueDocument.h"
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
    decoded.seek(0);
    LoadFromStream(decoded, path);
}

void TVideoSettings::LoadFromStream(QIODevice& stream, const QString& documentName) {
    Clear();
    TCatalogueReader reader(*this, Language != nullptr ? *Language : XMLLanguage());

    const QString shippedName = documentName.isEmpty() ? QStringLiteral("catalogue") : documentName;
    {
        const TXmlDocument shipped = TXmlDocument::ParseBytes(stream.readAll(), shippedName);
        reader.SetDocumentName(shippedName);
        xmlNodePtr root = shipped.Root();
        reader.LoadCategories(root);
        reader.LoadParams(root);
        reader.LoadOutputFormats(root);
        reader.LoadFormats(root, false);
    }

    const QString userPath =
        CustomFormatsPath.isEmpty() ? CustomFormatsFileName() : CustomFormatsPath;
    // Without a file (the folder cannot be written) the user simply has no formats of their own.
    const TXmlDocument user = EnsureCustomFormatsFile(userPath) ? TXmlDocument::ParseFile(userPath)
                                                                : EmptyCustomFormatsDocument();
    reader.SetDocumentName(userPath);
    reader.LoadOutputFormats(user.Root());
    reader.LoadFormats(user.Root(), true);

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
