/*
 * Turns the protected product document into a TOEMInfo and keeps one copy for the whole process.
 * InitProductInfo decodes and parses through ReadProductInfo, then hands the result to SetOEMInfo,
 * which stores it and derives the registry key paths from the same values. Until then OEMInfo
 * gives empty fields.
 */
#include "ProductInfo.h"

#include "package/Encryption.h"
#include "settings/RegistryKeys.h"
#include "support/DebugLog.h"
#include "support/FileUtils.h"
#include "support/Xml.h"

namespace {

TOEMInfo& Info() {
    static TOEMInfo info;
    return info;
}

// The attribute spelled exactly so; empty text when there is none.
QString ExactAttr(xmlNodePtr node, const char* name) {
    // The comparison is case-sensitive, so an attribute written "name" is not taken for "Name".
    for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
        if (xmlStrEqual(attr->name, reinterpret_cast<const xmlChar*>(name)) != 0) {
            return AttrValue(attr);
        }
    }
    return {};
}

} // namespace

TOEMInfo ProductInfoFromDocument(const QByteArray& document) {
    TOEMInfo info;
    try {
        const TXmlDocument doc = TXmlDocument::ParseBytes(document, QStringLiteral("reg.enc"));
        xmlNodePtr root = doc.Root();
        if (root == nullptr) {
            return info;
        }
        info.Name = ExactAttr(root, "Name");
        info.Company = ExactAttr(root, "Company");
        info.ShortCompanyName = ExactAttr(root, "ShortCompanyName");
        info.Product = ExactAttr(root, "Product");
        info.HomepageLink = ExactAttr(root, "HomepageLink");
        info.OrderLink = ExactAttr(root, "OrderLink");
        info.SupportLink = ExactAttr(root, "SupportLink");
        info.PrivacyLink = ExactAttr(root, "PrivacyLink");
    } catch (const std::exception& error) {
        Log(QStringLiteral("Product information not read: ") + ExceptionMessage(error));
    }
    return info;
}

TOEMInfo ReadProductInfo(const QString& fileName) {
    // Decoding runs before the try block of ProductInfoFromDocument is entered, so its exceptions
    // reach the caller instead of the log.
    return ProductInfoFromDocument(DecodeProtectedFile(fileName));
}

void InitProductInfo(const QString& fileName) {
    // The name is appended without a separator, so ApplicationFolder() has to end with one.
    SetOEMInfo(ReadProductInfo(fileName.isEmpty() ? ApplicationFolder() + QStringLiteral("reg.enc")
                                                  : fileName));
}

void SetOEMInfo(const TOEMInfo& info) {
    Info() = info;
    SetRegistryKeys(ComposeRegistryKeys(info.Company, info.Product));
}

const TOEMInfo& OEMInfo() {
    return Info();
}
