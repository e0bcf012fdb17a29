#pragma once

#include <QString>

// The product's own name, its maker's names and its web addresses, read from reg.enc.
struct TOEMInfo {
    QString Name;
    QString Company;
    QString ShortCompanyName;
    QString Product;
    QString HomepageLink;
    QString OrderLink;
    QString SupportLink;
    QString PrivacyLink;
};

// Decodes a protected file and reads the eight attributes of its root element (names matched
// exactly; a missing one gives empty text). File and decoding errors are thrown; a document that
// cannot be parsed gives empty fields.
TOEMInfo ReadProductInfo(const QString& fileName);

// The same over a document already decoded.
TOEMInfo ProductInfoFromDocument(const QByteArray& document);

// The process-wide product information. InitProductInfo reads reg.enc from the application
// folder (or the given file), keeps the result and composes the registry key paths from it.
void InitProductInfo(const QString& fileName = {});
void SetOEMInfo(const TOEMInfo& info);
const TOEMInfo& OEMInfo();
