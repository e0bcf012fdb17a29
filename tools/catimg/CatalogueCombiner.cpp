/*
 * Builds the combined catalogue by deep-copying the entries of each source into four sections of a
 * new document, in source order. Each copied entry is first attached to the new document and then
 * stripped of comments and blanks; a format entry also has its picture drawn, encoded and stored
 * in place of its Picture element. The drawn images gather in a list that supplies both the
 * optional overview sheet and the returned count. Errors travel as TError, and the document is
 * saved only after every source has gone through.
 */
#include "CatalogueCombiner.h"

#include "FormatPicture.h"
#include "PictureSheet.h"
#include "support/Error.h"
#include "support/Xml.h"

#include <QDir>
#include <QFile>
#include <array>

namespace {

// Sets the order of the sections in the output; Run uses the same index for the matching output
// elements.
const std::array<QString, 4> kSections = {QStringLiteral("Categories"), QStringLiteral("Params"),
                                          QStringLiteral("OutputFormats"),
                                          QStringLiteral("Formats")};

// The type test matters because xmlIsBlankNode also accepts blank CDATA nodes, which are to stay.
bool IsBlankText(xmlNodePtr node) {
    return node->type == XML_TEXT_NODE && xmlIsBlankNode(node) != 0;
}

// Removes comments and blank text below the node, so the written document is indented anew and
// an empty param element has no child nodes at all.
void DropCommentsAndBlanks(xmlNodePtr node) {
    xmlNodePtr child = node->children;
    while (child != nullptr) {
        // Read before the child may be freed, since its own link is gone after that. xmlFreeNode
        // does not unlink, hence the separate call before it.
        xmlNodePtr next = child->next;
        if (child->type == XML_COMMENT_NODE || IsBlankText(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (IsElement(child)) {
            DropCommentsAndBlanks(child);
        }
        child = next;
    }
}

// The first child element of the given name (not the node itself).
xmlNodePtr ChildElement(xmlNodePtr node, const QString& name) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        // FindNode may answer with the node itself or with one below it. Comparing the result with
        // the child accepts only a child that bears the name itself.
        if (IsElement(child) && FindNode(child, name) == child) {
            return child;
        }
    }
    return nullptr;
}

// Replaces everything but ASCII letters and digits, so "MP4 (H.264)" becomes "MP4__H_264_". The
// test against 128 is needed because isLetterOrNumber also accepts letters such as é.
QString SafeFileName(const QString& name) {
    QString safe;
    for (const QChar c : name) {
        safe += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QChar('_');
    }
    return safe;
}

class TCombiner {
public:
    // Keeps a reference, so the request must outlive the combiner; CombineCatalogue uses it within
    // a single expression.
    explicit TCombiner(const TCombineRequest& request) : m_request(request) {}

    int Run() {
        TXmlDocument out = TXmlDocument::Create(QStringLiteral("Catalogue"));
        xmlNodePtr root = out.Root();
        xmlAddChild(root, xmlNewDocComment(out.Doc(), reinterpret_cast<const xmlChar*>(
                                                          " Generated from data/catalogue by "
                                                          "quorell-catimg; edit the sources. ")));
        std::array<xmlNodePtr, kSections.size()> sections{};
        // All four sections are created up front, so they are present even when no source has
        // entries for them.
        for (size_t i = 0; i < kSections.size(); ++i) {
            sections[i] = AddElement(root, kSections[i]);
        }
        if (!m_request.picturesDir.isEmpty() && !QDir().mkpath(m_request.picturesDir)) {
            throw TError(QStringLiteral("Cannot create %1").arg(m_request.picturesDir));
        }
        for (const QString& source : m_request.sources) {
            // The parsed source lasts for one round of the loop, which is why its entries are
            // copied rather than moved.
            const TXmlDocument doc = TXmlDocument::ParseFile(source);
            for (size_t i = 0; i < kSections.size(); ++i) {
                CopySection(FindNode(doc.Root(), kSections[i]), sections[i], out, source);
            }
        }
        out.SaveToFile(m_request.output);
        if (!m_request.sheet.isEmpty()) {
            WritePictureSheet(m_sheet, m_request.sheet);
        }
        // AttachPicture adds one entry per format whether or not a sheet is wanted, so the size is
        // the number of formats.
        return static_cast<int>(m_sheet.size());
    }

private:
    void CopySection(xmlNodePtr from, xmlNodePtr to, const TXmlDocument& out,
                     const QString& source) {
        if (from == nullptr) {
            return;
        }
        const bool formats = FindNode(to, QStringLiteral("Formats")) == to;
        for (xmlNodePtr child = from->children; child != nullptr; child = child->next) {
            if (!IsElement(child)) {
                continue;
            }
            // The 1 asks for a recursive copy, and the new node is made for the output document,
            // its later owner.
            xmlNodePtr copy = xmlDocCopyNode(child, out.Doc(), 1);
            if (copy == nullptr) {
                throw TError(QStringLiteral("Out of memory"));
            }
            // Added first, so that the output document owns and frees the copy if AttachPicture
            // throws.
            xmlAddChild(to, copy);
            DropCommentsAndBlanks(copy);
            if (formats) {
                AttachPicture(copy, source);
            }
        }
    }

    void AttachPicture(xmlNodePtr format, const QString& source) {
        const QString name = GetAttr(format, QStringLiteral("name"));
        // Builds the error and returns it; the caller has to throw it.
        const auto fail = [&](const QString& what) {
            return TError(QStringLiteral("%1: format \"%2\": %3").arg(source, name, what));
        };
        if (ChildElement(format, QStringLiteral("ImgData")) != nullptr) {
            throw fail(QStringLiteral("pictures are drawn by the build, not kept as ImgData"));
        }
        xmlNodePtr picture = ChildElement(format, QStringLiteral("Picture"));
        if (picture == nullptr) {
            throw fail(QStringLiteral("no Picture element"));
        }
        TPictureLook look{GetAttr(picture, QStringLiteral("symbol")),
                          GetAttr(picture, QStringLiteral("label"), name),
                          GetAttr(format, QStringLiteral("Category"))};
        QImage image;
        QByteArray jpeg;
        try {
            image = DrawFormatPicture(look);
            jpeg = EncodeJpeg(image);
        } catch (const TError& error) {
            // Drawing errors do not know the source or the format, so they are thrown again with
            // both named.
            throw fail(error.Message());
        }
        // Two digits per byte: a JPEG begins with the bytes FF D8, so the text begins with "FFD8".
        // toHex gives lower-case digits, hence toUpper.
        xmlNodePtr imgData = AddElement(format, QStringLiteral("ImgData"),
                                        QString::fromLatin1(jpeg.toHex().toUpper()));
        // Moves the new element from where it was added into the place of Picture. That leaves
        // Picture unlinked and without an owner, so it is freed by hand.
        xmlReplaceNode(picture, imgData);
        xmlFreeNode(picture);

        if (!m_request.picturesDir.isEmpty()) {
            QFile file(QDir(m_request.picturesDir).filePath(SafeFileName(name) + ".jpg"));
            // A short write counts as a failure too.
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
                throw TError(QStringLiteral("Cannot write %1").arg(file.fileName()));
            }
        }
        m_sheet.append({image, name});
    }

    const TCombineRequest& m_request;
    QList<TSheetEntry> m_sheet;
};

} // namespace

int CombineCatalogue(const TCombineRequest& request) {
    return TCombiner(request).Run();
}
