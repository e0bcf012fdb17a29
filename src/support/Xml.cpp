#include "Xml.h"

#include "support/RegularFile.h"
#include "support/WholeFile.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <limits>
#include <mutex>

namespace {

// What one parse of this wrapper notes while it runs; the context's _private points at it.
struct TParseState {
    bool EntityDeclared = false;
    int EntityLine = 0;
    // Asked now and then while elements are read; null when nobody asks.
    const std::function<bool()>* StopRequested = nullptr;
    startElementNsSAX2Func StartElement = nullptr;
    unsigned Elements = 0;
    bool Stopped = false;
};

// The usual start of an element, and every so many elements the question whether to go on: a
// huge document must not keep a stop request waiting until it is read whole.
void StartElementAskingToStop(void* context, const xmlChar* localName, const xmlChar* prefix,
                              const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                              int attributeCount, int defaultedCount, const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto* state = static_cast<TParseState*>(ctxt->_private);
    state->StartElement(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                        defaultedCount, attributes);
    constexpr unsigned kAskEvery = 256;
    if (++state->Elements % kAskEvery == 0 && (*state->StopRequested)()) {
        state->Stopped = true;
        xmlStopParser(ctxt);
    }
}

// A declaration of an entity stops the parse at once: documents of this program never declare
// any, and refusing them before any reference is expanded bounds the work a hostile document can
// cause (nested internal entities in an attribute would otherwise be expanded without limit).
void RefuseEntityDeclaration(void* context, const xmlChar* /*name*/, int /*type*/,
                             const xmlChar* /*publicId*/, const xmlChar* /*systemId*/,
                             xmlChar* /*content*/) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (auto* state = static_cast<TParseState*>(ctxt->_private)) {
        state->EntityDeclared = true;
        state->EntityLine = ctxt->input != nullptr ? ctxt->input->line : 0;
    }
    xmlStopParser(ctxt);
}

// The parser contexts of this wrapper are known by their entity declaration handler; their
// documents never load an external entity or DTD, not even from a local file. Other contexts
// keep the loader they had.
xmlExternalEntityLoader gPreviousLoader = nullptr;

xmlParserInputPtr LoadExternalEntity(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (ctxt != nullptr && ctxt->sax != nullptr &&
        ctxt->sax->entityDecl == RefuseEntityDeclaration) {
        return nullptr;
    }
    return gPreviousLoader != nullptr ? gPreviousLoader(url, id, ctxt) : nullptr;
}

void InitLibXml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        gPreviousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(LoadExternalEntity);
    });
}

// No network, no DTD loading, no entity substitution, the parser's default size limits (no
// XML_PARSE_HUGE); errors are taken from the context instead of being printed.
// Line numbers past 65535 are kept, so errors in long documents name the right line.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

struct CtxtFree {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

QString FromXml(const xmlChar* text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

const xmlChar* ToXml(const QByteArray& utf8) {
    return reinterpret_cast<const xmlChar*>(utf8.constData());
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Folding A to Z keeps UTF-8 byte lengths, so the names can be compared byte by byte.
bool NameMatches(const xmlChar* name, const QByteArray& wanted) {
    const char* a = reinterpret_cast<const char*>(name);
    if (a == nullptr || *a == '\0') {
        return wanted.isEmpty();
    }
    qsizetype i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i >= wanted.size() || FoldAscii(a[i]) != FoldAscii(wanted[i])) {
            return false;
        }
    }
    return i == wanted.size();
}

} // namespace

EXmlError::EXmlError(const QString& message, int line)
    : TError(line > 0 ? QStringLiteral("%1 (line %2)").arg(message).arg(line) : message),
      m_line(line) {}

void TXmlDocument::DocFree::operator()(xmlDocPtr doc) const {
    xmlFreeDoc(doc);
}

TXmlDocument TXmlDocument::ParseBytes(const QByteArray& bytes, const QString& name,
                                      const std::function<bool()>& stopRequested) {
    InitLibXml();
    if (bytes.size() > std::numeric_limits<int>::max()) {
        throw EXmlError(QStringLiteral("%1: document too large").arg(name), 0);
    }
    const std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        throw EXmlError(QStringLiteral("Out of memory"), 0);
    }
    TParseState state;
    ctxt->_private = &state;
    ctxt->sax->entityDecl = RefuseEntityDeclaration;
    if (stopRequested && ctxt->sax->startElementNs != nullptr) {
        state.StopRequested = &stopRequested;
        state.StartElement = ctxt->sax->startElementNs;
        ctxt->sax->startElementNs = StartElementAskingToStop;
    }
    const QByteArray url = name.toUtf8();
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt.get(), bytes.constData(), static_cast<int>(bytes.size()),
                          url.isEmpty() ? nullptr : url.constData(), nullptr, kParseOptions);
    if (state.Stopped) {
        xmlFreeDoc(doc);
        throw ELoadStopped();
    }
    if (state.EntityDeclared) {
        xmlFreeDoc(doc);
        const QString what =
            QStringLiteral("the document declares entities, which are not accepted");
        throw EXmlError(name.isEmpty() ? what : name + QStringLiteral(": ") + what,
                        state.EntityLine);
    }
    if (doc == nullptr || !ctxt->wellFormed) {
        if (doc != nullptr) {
            xmlFreeDoc(doc);
        }
        const xmlError* error = xmlCtxtGetLastError(ctxt.get());
        QString message = error && error->message ? QString::fromUtf8(error->message).trimmed()
                                                  : QStringLiteral("Document is not well-formed");
        if (!name.isEmpty()) {
            message = name + QStringLiteral(": ") + message;
        }
        throw EXmlError(message, error ? error->line : 0);
    }
    return TXmlDocument(doc);
}

TXmlDocument TXmlDocument::ParseFile(const QString& path, qint64 maxBytes,
                                     const std::function<bool()>& stopRequested) {
    QByteArray bytes;
    try {
        bytes = ReadRegularFile(path, maxBytes);
    } catch (const TError& error) {
        throw EXmlError(error.Message(), 0);
    }
    return ParseBytes(bytes, path, stopRequested);
}

TXmlDocument TXmlDocument::Create(const QString& rootName) {
    InitLibXml();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    TXmlDocument result(doc);
    const QByteArray name = rootName.toUtf8();
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, ToXml(name), nullptr);
    xmlDocSetRootElement(doc, root);
    return result;
}

xmlNodePtr TXmlDocument::Root() const {
    return m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr;
}

QByteArray TXmlDocument::ToBytes(bool indent) const {
    if (!m_doc) {
        return {};
    }
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(m_doc.get(), &memory, &size, "UTF-8", indent ? 1 : 0);
    QByteArray result(reinterpret_cast<const char*>(memory), size);
    xmlFree(memory);
    return result;
}

void TXmlDocument::SaveToFile(const QString& path, bool indent) const {
    const QByteArray bytes = ToBytes(indent);
    if (const QString reason = ReplaceFileWhole(path, bytes); !reason.isEmpty()) {
        throw EXmlError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason), 0);
    }
}

xmlNodePtr FindNode(xmlNodePtr node, const QString& name) {
    if (node == nullptr) {
        return nullptr;
    }
    const QByteArray wanted = name.toUtf8();
    if (node->type == XML_ELEMENT_NODE && NameMatches(node->name, wanted)) {
        return node;
    }
    if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE) {
        return nullptr;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && NameMatches(child->name, wanted)) {
            return child;
        }
    }
    return nullptr;
}

xmlAttrPtr FindAttribute(xmlNodePtr node, const QString& name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        return nullptr;
    }
    const QByteArray wanted = name.toUtf8();
    for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
        if (NameMatches(attr->name, wanted)) {
            return attr;
        }
    }
    return nullptr;
}

QString GetAttr(xmlNodePtr node, const QString& name, const QString& defaultValue) {
    const xmlAttrPtr attr = FindAttribute(node, name);
    return attr ? AttrValue(attr) : defaultValue;
}

QString NodeName(xmlNodePtr node) {
    return node ? FromXml(node->name) : QString();
}

QString AttrName(xmlAttrPtr attr) {
    return attr ? FromXml(attr->name) : QString();
}

QString AttrValue(xmlAttrPtr attr) {
    if (attr == nullptr) {
        return {};
    }
    xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
    QString result = value ? FromXml(value) : QStringLiteral("");
    xmlFree(value);
    return result;
}

QString NodeText(xmlNodePtr node) {
    if (node == nullptr) {
        return {};
    }
    xmlChar* text = xmlNodeGetContent(node);
    QString result = FromXml(text);
    xmlFree(text);
    return result;
}

bool IsElement(xmlNodePtr node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE;
}

xmlNodePtr AddElement(xmlNodePtr parent, const QString& name, const QString& text) {
    const QByteArray utf8Name = name.toUtf8();
    xmlNodePtr child = xmlNewDocNode(parent->doc, nullptr, ToXml(utf8Name), nullptr);
    if (!text.isEmpty()) {
        const QByteArray utf8Text = text.toUtf8();
        xmlNodeAddContent(child, ToXml(utf8Text));
    }
    return xmlAddChild(parent, child);
}

void SetAttr(xmlNodePtr node, const QString& name, const QString& value) {
    const QByteArray utf8Name = name.toUtf8();
    const QByteArray utf8Value = value.toUtf8();
    xmlSetProp(node, ToXml(utf8Name), ToXml(utf8Value));
}
