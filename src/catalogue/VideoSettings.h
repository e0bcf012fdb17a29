#pragma once

#include "catalogue/CatalogueFormats.h"
#include "catalogue/CatalogueParams.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

class TXMLLanguage;

// The catalogue root: categories, output containers and formats with their profiles. It is
// created empty and filled by one load: the shipped document, then the user's document.
class TVideoSettings {
public:
    TVideoSettings() = default;
    TVideoSettings(const TVideoSettings&) = delete;
    TVideoSettings& operator=(const TVideoSettings&) = delete;
    ~TVideoSettings();

    TCategories Categories;
    TParams Params; // master option definitions; only filled while a load runs
    TOutputFormats OutputFormats;
    TVideoFormats Formats;
    TVideoFormat* CurrentFormat = nullptr; // set by the output format panel, never by the catalogue

    // The user's document; empty means CustomFormatsFileName(). It is created from the empty
    // document when missing.
    QString CustomFormatsPath;
    // The language whose texts replace "%key%" references in display texts; null means the
    // process-wide language.
    const TXMLLanguage* Language = nullptr;
    // True: a user's document that cannot be loaded is left out (and left as it is on disk), the
    // shipped catalogue is loaded alone and CustomFormatsProblem says what was wrong. False: the
    // load fails.
    bool SkipBrokenCustomFormats = false;
    // Why the user's document was left out by the last load; empty when it was loaded.
    QString CustomFormatsProblem;
    // Asked often while a load runs (between the documents and at every element of their lists);
    // true gives the load up with ELoadStopped, which no setting above turns into a problem.
    // Empty: the load runs to its end.
    std::function<bool()> StopRequested;

    // Decodes a protected package file and loads the document it holds. Throws when the file
    // cannot be read or decoded and for every failure of LoadFromStream; the message names the
    // file.
    void LoadFromFile(const QString& path);

    // Loads the shipped document held by the stream (from its current position), then the user's
    // document. Throws EXmlError for a document that is not well-formed (naming it and the line)
    // and ECatalogueError for bad picture data, ELoadStopped when StopRequested said so. After a
    // failure the object holds a partial load and is meant to be discarded.
    void LoadFromStream(QIODevice& stream, const QString& documentName = {});

private:
    void Clear();
};

// Path of the shipped package file in the application folder.
QString PackageFileName();

// A catalogue loaded from the package file and the user's document. Throws on failure, so the
// caller gets either a whole catalogue or an error and none.
std::unique_ptr<TVideoSettings> CreateVideoSettings();
