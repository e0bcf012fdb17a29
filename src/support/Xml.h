#pragma once

#include "support/Error.h"
#include "support/RegularFile.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <libxml/tree.h>
#include <memory>

// A failure to read, parse or write an XML document. The message names the file and ends with
// the line the parser points at; Line() is 0 when there is none (a file that cannot be opened).
class EXmlError : public TError {
public:
    EXmlError(const QString& message, int line);

    int Line() const { return m_line; }

private:
    int m_line;
};

// Owns one libxml2 document. Every XML reader and writer of the program goes through this class:
// parsing never touches the network, never loads a DTD and never expands an entity. A document
// whose document type declares entities is refused (EXmlError) as soon as the first declaration
// is read, so no reference to one can be expanded later, in element text or in attribute values.
class TXmlDocument {
public:
    TXmlDocument() = default;

    // Parses a document held in memory. The name is used in error messages and as the base URL.
    // Throws EXmlError when the text is not well-formed or declares entities. `stopRequested`, when
    // given, is asked every few hundred elements; true gives the parse up with ELoadStopped.
    static TXmlDocument ParseBytes(const QByteArray& bytes, const QString& name = {},
                                   const std::function<bool()>& stopRequested = {});

    // Reads and parses a file from outside: a regular file of at most maxBytes bytes. Throws
    // EXmlError when it cannot be read (or is no such file), is not well-formed or declares
    // entities, and ELoadStopped as ParseBytes does.
    static TXmlDocument ParseFile(const QString& path, qint64 maxBytes = kListFileLimit,
                                  const std::function<bool()>& stopRequested = {});

    // A new document holding only an empty root element of the given name.
    static TXmlDocument Create(const QString& rootName);

    bool IsNull() const { return !m_doc; }
    xmlDocPtr Doc() const { return m_doc.get(); }

    // The root element, or null.
    xmlNodePtr Root() const;

    // The document as UTF-8 text with an XML declaration, indented when asked.
    QByteArray ToBytes(bool indent = true) const;

    // Writes the document to a temporary file and renames it over the target, so a failure never
    // leaves half a file. Throws EXmlError when the file cannot be written.
    void SaveToFile(const QString& path, bool indent = true) const;

private:
    struct DocFree {
        void operator()(xmlDocPtr doc) const;
    };
    explicit TXmlDocument(xmlDocPtr doc) : m_doc(doc) {}

    std::unique_ptr<xmlDoc, DocFree> m_doc;
};

// Node helpers. Names match when both are empty, or when both are non-empty and equal after
// folding the letters A to Z to lower case. No helper lets an error escape.

// The node itself when its name matches, else its first direct child whose name matches, else
// null. Only one level is searched; text and comment children never match an ordinary name.
xmlNodePtr FindNode(xmlNodePtr node, const QString& name);

// The node's first attribute whose name matches, or null.
xmlAttrPtr FindAttribute(xmlNodePtr node, const QString& name);

// The value of the first matching attribute (empty text when it is present but empty), or the
// default when there is no such attribute.
QString GetAttr(xmlNodePtr node, const QString& name, const QString& defaultValue = {});

// The name of a node or attribute; empty for null.
QString NodeName(xmlNodePtr node);
QString AttrName(xmlAttrPtr attr);

// The text value of an attribute; empty for null.
QString AttrValue(xmlAttrPtr attr);

// The text content of a node and everything below it; empty for null.
QString NodeText(xmlNodePtr node);

// True for element nodes.
bool IsElement(xmlNodePtr node);

// Appends a new element to the parent and returns it.
xmlNodePtr AddElement(xmlNodePtr parent, const QString& name, const QString& text = {});

// Sets (or replaces) an attribute of an element.
void SetAttr(xmlNodePtr node, const QString& name, const QString& value);
