#pragma once

#include "catalogue/CatalogueFormats.h"
#include "catalogue/NameIndex.h"
#include "support/Xml.h"

#include <QString>

// The XML side of the catalogue's documents, used inside the catalogue only: users of the
// catalogue see TVideoSettings and never an XML node.

class TVideoSettings;
class TXMLLanguage;

// Reads the sections of catalogue documents into a catalogue. Each section reader finds its
// section as the root itself or a direct child of it. The time a read takes grows with the size
// of the document alone; the catalogue's StopRequested is asked at every element of a list, and
// when it answers true the read throws ELoadStopped.
class TCatalogueReader {
public:
    // Display texts are expanded with the language's texts.
    TCatalogueReader(TVideoSettings& settings, const TXMLLanguage& language);

    // The document being read, named in error messages.
    void SetDocumentName(const QString& name) { documentName_ = name; }

    void LoadCategories(xmlNodePtr root);
    void LoadParams(xmlNodePtr root);
    void LoadOutputFormats(xmlNodePtr root);
    // Formats of the same name merge into the first; custom marks the user's profiles. Throws
    // ECatalogueError for bad picture data.
    void LoadFormats(xmlNodePtr root, bool custom);

    // Adds to the container a copy of the master option `name` holding the master items listed
    // by the Items element, in its order.
    void LoadOutputFormatParam(xmlNodePtr items, TOutputFormat& container, const QString& name);

    // Reads the profiles of a Profiles element into the format. A profile whose base container
    // is unknown ends the element: it and the profiles after it are dropped.
    void LoadProfiles(xmlNodePtr profiles, TVideoFormat& format, bool custom);

private:
    struct TFormatName {
        const QString& operator()(const TVideoFormat& format) const { return format.Name; }
    };
    struct TContainerName {
        const QString& operator()(const TOutputFormat& container) const { return container.Name; }
    };

    QString Expand(const QString& text) const;
    void LoadPicture(xmlNodePtr imgData, TVideoFormat& format) const;
    void CheckStop() const;

    TVideoSettings& settings_;
    const TXMLLanguage& language_;
    QString documentName_;
    TNameIndex<TVideoFormats, TVideoFormat, TFormatName> formats_;
    TNameIndex<TOutputFormats, TOutputFormat, TContainerName> containers_;
};

// The document a new installation starts with: a root holding empty OutputFormats and Formats.
TXmlDocument EmptyCustomFormatsDocument();
