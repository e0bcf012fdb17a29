/*
 * Converts job records to XML rows and back. For writing, each record becomes the root element of
 * a small document of its own, which is dumped to text and joined with the other rows inside a
 * root element written by hand. For reading, the whole text is parsed into a tree and its rows are
 * converted one by one; the caller gets records only when every row converted. Both directions use
 * the same attribute name constants, and the text forms of FPS and booleans come in write and read
 * pairs, so a change to one side needs the same change on the other.
 */
#include "BatchXml.h"

#include "support/StringUtils.h"
#include "support/Xml.h"

#include <QLocale>
#include <libxml/tree.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Attribute names of a row, in the order in which they are written.
const QString kFilename = QStringLiteral("Filename");
const QString kStatus = QStringLiteral("Status");
const QString kConverted = QStringLiteral("Converted");
const QString kError = QStringLiteral("Error");
const QString kDuration = QStringLiteral("Duration");
const QString kDurationMSec = QStringLiteral("DurationMSec");
const QString kFramesCount = QStringLiteral("FramesCount");
const QString kVideoCodec = QStringLiteral("VideoCodec");
const QString kFrameWidth = QStringLiteral("FrameWidth");
const QString kFrameHeight = QStringLiteral("FrameHeight");
const QString kFrameSize = QStringLiteral("FrameSize");
const QString kVideoBitrate = QStringLiteral("VideoBitrate");
const QString kFps = QStringLiteral("FPS");
const QString kAudioCodec = QStringLiteral("AudioCodec");
const QString kAudioSamplingRate = QStringLiteral("AudioSamplingRate");
const QString kStereo = QStringLiteral("Stereo");
const QString kMono = QStringLiteral("Mono");
// Our own, after the others and only when not empty, so rows of files added one by one stay as
// they were; a reader that does not know it skips it.
const QString kRelativeFolder = QStringLiteral("RelativeFolder");

// XML 1.0 cannot carry most control characters, unpaired surrogates or U+FFFE/U+FFFF, even as
// character references. They are replaced, so a saved list always reads back.
bool XmlCarries(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Works on whole code points, not UTF-16 units, so a character stored as a surrogate pair is
// tested once and kept. A control character such as U+0001 becomes U+FFFD.
QString XmlSafe(const QString& text) {
    QString result;
    bool changed = false;
    for (const char32_t c : text.toUcs4()) {
        if (XmlCarries(c)) {
            result += QString::fromUcs4(&c, 1);
        } else {
            result += QChar::ReplacementCharacter;
            changed = true;
        }
    }
    return changed ? result : text;
}

// A quick test that spares ordinary text the conversion in XmlSafe. It may flag too much (a tab, a
// line break, a proper surrogate pair), which costs only time, but it must flag everything
// XmlCarries refuses, or that character would reach the XML unchanged.
bool NeedsCleaning(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() >= 0xFFFE) {
            return true;
        }
    }
    return false;
}

// For values that can hold free text. Numbers and booleans go straight to SetAttr, as their text
// forms have nothing to clean.
void SetText(xmlNodePtr row, const QString& name, const QString& value) {
    SetAttr(row, name, NeedsCleaning(value) ? XmlSafe(value) : value);
}

// Lets a unique_ptr release a libxml2 buffer, which must be freed with xmlBufferFree and not with
// delete.
struct BufferFree {
    void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
};

// Reads the attributes of one row. False when one is missing or does not convert; Problem() then
// says which, on which line.
class TRowReader {
public:
    explicit TRowReader(xmlNodePtr row) : m_row(row) {}

    // The other readers start here, so a missing attribute is reported the same way for every
    // type. An attribute that is present but empty counts as read; it fails only where a number or
    // boolean is needed.
    bool Text(const QString& name, QString& value) {
        const xmlAttrPtr attr = FindAttribute(m_row, name);
        if (attr == nullptr) {
            SetProblem(QStringLiteral("the row has no attribute %1").arg(name));
            return false;
        }
        value = AttrValue(attr);
        return true;
    }

    // Spaces around the number are allowed. Text that is no number, or one outside the range of
    // int such as 3000000000, fails and leaves 0 in the value.
    bool Int(const QString& name, int& value) {
        QString text;
        bool ok = false;
        if (Text(name, text)) {
            value = text.trimmed().toInt(&ok);
            Check(ok, name, text, QStringLiteral("a whole number"));
        }
        return ok;
    }

    // As Int, but with 64 bits: a duration in milliseconds passes the limit of a 32-bit int after
    // about 24.8 days.
    bool Int64(const QString& name, qint64& value) {
        QString text;
        bool ok = false;
        if (Text(name, text)) {
            value = text.trimmed().toLongLong(&ok);
            Check(ok, name, text, QStringLiteral("a whole number"));
        }
        return ok;
    }

    bool Bool(const QString& name, bool& value) {
        QString text;
        return Text(name, text) &&
               Check(BoolFromBatchText(text, value), name, text, QStringLiteral("true or false"));
    }

    bool Fps(const QString& name, double& value) {
        QString text;
        return Text(name, text) &&
               Check(FpsFromBatchText(text, value), name, text, QStringLiteral("a number"));
    }

    const QString& Problem() const { return m_problem; }

private:
    // Hands `ok` back so that callers can return the result directly. At most 40 characters of the
    // value are quoted, which keeps the message short when an attribute is very long.
    bool Check(bool ok, const QString& name, const QString& text, const QString& expected) {
        if (!ok) {
            SetProblem(QStringLiteral("%1=\"%2\" is not %3").arg(name, text.left(40), expected));
        }
        return ok;
    }

    void SetProblem(const QString& what) {
        // The line number is filled in first: `what` can quote text from the list, and a "%1" in
        // it would otherwise be taken for a placeholder.
        m_problem = QStringLiteral("line %1: %2").arg(xmlGetLineNo(m_row)).arg(what);
    }

    xmlNodePtr m_row;
    QString m_problem;
};

std::unique_ptr<TTreeViewRecord> ReadRow(xmlNodePtr row, QString& problem) {
    auto record = std::make_unique<TTreeViewRecord>();
    TRowReader r(row);
    TVideoInfo& info = record->VideoInfo;
    // The chain stops at the first attribute that fails, so the problem names that one, in the
    // order of this list and not in the order of the row. The half-filled record is then dropped.
    const bool ok = r.Text(kFilename, record->Filename) && r.Text(kStatus, record->Status) &&
                    r.Bool(kConverted, record->Converted) && r.Text(kError, record->Error) &&
                    r.Text(kDuration, info.Duration) && r.Int64(kDurationMSec, info.DurationMSec) &&
                    r.Int(kFramesCount, info.FramesCount) && r.Text(kVideoCodec, info.VideoCodec) &&
                    r.Int(kFrameWidth, info.FrameWidth) && r.Int(kFrameHeight, info.FrameHeight) &&
                    r.Text(kFrameSize, info.FrameSize) && r.Int(kVideoBitrate, info.VideoBitrate) &&
                    r.Fps(kFps, info.FPS) && r.Text(kAudioCodec, info.AudioCodec) &&
                    r.Int(kAudioSamplingRate, info.AudioSamplingRate) &&
                    r.Bool(kStereo, info.Stereo) && r.Bool(kMono, info.Mono);
    if (!ok) {
        problem = r.Problem();
        return nullptr;
    }
    // Read outside the chain, because a row without this attribute is still valid.
    record->RelativeFolder = GetAttr(row, kRelativeFolder);
    return record;
}

// The text has been decoded already, so a declaration naming another encoding must not make the
// parser decode it a second time.
QString WithoutDeclaration(const QString& text) {
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) {
        body.remove(0, 1);
    }
    // The character after "<?xml" is checked so that another instruction, such as
    // "<?xml-stylesheet", is not taken for the declaration. The size test comes first because
    // body[5] must exist.
    if (body.startsWith(QStringLiteral("<?xml")) && body.size() > 5 &&
        (body[5].isSpace() || body[5] == QLatin1Char('?'))) {
        const qsizetype end = body.indexOf(QStringLiteral("?>"));
        if (end > 0) {
            // Removes the closing "?>" as well but keeps the line break after it, so the line
            // numbers in problems still match the file when the declaration stands on one line.
            body.remove(0, end + 2);
        }
    }
    return body;
}

} // namespace

// 30 becomes "30", 29.97 becomes "29.97" and 24000/1001 becomes "23.976023976024". Fifteen digits
// do not always give back exactly the same double, so compare a value that was read back with a
// tolerance.
QString FpsToBatchText(double fps) {
    return QString::number(fps, 'g', 15);
}

bool FpsFromBatchText(const QString& text, double& fps) {
    QString number = text.trimmed();
    // A list written where the decimal separator is a comma holds "29,97".
    if (number.count(QLatin1Char(',')) == 1 && !number.contains(QLatin1Char('.'))) {
        // Only a single comma without a point is taken as the decimal separator. "1,234" therefore
        // reads as 1.234, while "1,234.5" and "1,234,567" keep their commas and are refused below.
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    QLocale c = QLocale::c();
    // Without this option the C locale would accept commas as group separators and read "1,234.5"
    // as 1234.5.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(number, &ok);
    if (ok) {
        fps = value;
    }
    return ok;
}

QString BoolToBatchText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// Integers are tried before words, so "-1" and "2" are true and "0" is false. Anything else, such
// as "yes" or empty text, returns false and leaves `value` as it was.
bool BoolFromBatchText(const QString& text, bool& value) {
    const QString word = text.trimmed();
    bool ok = false;
    const qlonglong number = word.toLongLong(&ok);
    if (ok) {
        value = number != 0;
        return true;
    }
    if (SameTextAscii(word, QStringLiteral("true"))) {
        value = true;
        return true;
    }
    if (SameTextAscii(word, QStringLiteral("false"))) {
        value = false;
        return true;
    }
    return false;
}

QString JobToXMLRow(const TTreeViewRecord& record, const TRowAttributes& extra) {
    // The document exists only to hold this one element. It owns the row, so it must live until
    // the dump below is done.
    const TXmlDocument doc = TXmlDocument::Create(QStringLiteral("Row"));
    const xmlNodePtr row = doc.Root();
    const TVideoInfo& info = record.VideoInfo;
    SetText(row, kFilename, record.Filename);
    SetText(row, kStatus, record.Status);
    SetAttr(row, kConverted, BoolToBatchText(record.Converted));
    SetText(row, kError, record.Error);
    SetText(row, kDuration, info.Duration);
    SetAttr(row, kDurationMSec, QString::number(info.DurationMSec));
    SetAttr(row, kFramesCount, QString::number(info.FramesCount));
    SetText(row, kVideoCodec, info.VideoCodec);
    SetAttr(row, kFrameWidth, QString::number(info.FrameWidth));
    SetAttr(row, kFrameHeight, QString::number(info.FrameHeight));
    SetText(row, kFrameSize, info.FrameSize);
    SetAttr(row, kVideoBitrate, QString::number(info.VideoBitrate));
    SetAttr(row, kFps, FpsToBatchText(info.FPS));
    SetText(row, kAudioCodec, info.AudioCodec);
    SetAttr(row, kAudioSamplingRate, QString::number(info.AudioSamplingRate));
    SetAttr(row, kStereo, BoolToBatchText(info.Stereo));
    SetAttr(row, kMono, BoolToBatchText(info.Mono));
    if (!record.RelativeFolder.isEmpty()) {
        SetText(row, kRelativeFolder, record.RelativeFolder);
    }
    for (const auto& [name, value] : extra) {
        SetText(row, name, value);
    }

    // Line breaks inside values are written as character references, so the element stays on
    // one line.
    const std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    xmlNodeDump(buffer.get(), doc.Doc(), row, 0, 0);
    // The buffer holds UTF-8 and its length is in bytes, so both go to fromUtf8 together.
    const QString element =
        QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                          xmlBufferLength(buffer.get()));
    return element + kCrLf;
}

QString JobsToBatchXML(std::span<const TTreeViewRecord* const> records,
                       std::span<const TRowAttributes> extra) {
    QString text = QStringLiteral("<Data>") + kCrLf;
    for (size_t i = 0; i < records.size(); ++i) {
        // A row already ends with CR LF, so the second one makes the empty line after it. `extra`
        // may be shorter than `records`: rows past its end get no extra attributes.
        text += JobToXMLRow(*records[i], i < extra.size() ? extra[i] : TRowAttributes{}) + kCrLf;
    }
    text += QStringLiteral("</Data>") + kCrLf;
    return text;
}

// `records` is emptied before anything can fail and filled only at the end, so a failure never
// leaves part of a list in it. `extras` is written only on success and keeps its old content
// otherwise.
bool ParseBatchXML(const QString& text, std::vector<std::unique_ptr<TTreeViewRecord>>& records,
                   QString* problem, TBatchXmlExtras* extras) {
    records.clear();
    QString why;
    const auto fail = [&](const QString& what) {
        if (problem != nullptr) {
            *problem = what;
        }
        return false;
    };
    TXmlDocument doc;
    try {
        // With its declaration gone, XML is read as UTF-8 by default, which is why the text is
        // encoded that way here.
        doc = TXmlDocument::ParseBytes(WithoutDeclaration(text).toUtf8());
    } catch (const EXmlError& error) {
        // The message ends with the line the parser points at.
        return fail(error.Message());
    }
    const xmlNodePtr root = doc.Root();
    if (root == nullptr) {
        return fail(QStringLiteral("the document has no root element"));
    }
    TBatchXmlExtras found{NodeName(root), {}};
    std::vector<std::unique_ptr<TTreeViewRecord>> result;
    // Looks only at direct children of the root; a row nested inside another element is not found.
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        if (!IsElement(child) || !SameTextAscii(NodeName(child), QStringLiteral("Row"))) {
            continue;
        }
        auto record = ReadRow(child, why);
        if (!record) {
            // One bad row refuses the whole list, including the rows already read.
            return fail(why);
        }
        result.push_back(std::move(record));
        if (extras != nullptr) {
            // Added in step with `result`, so RowAttributes[i] belongs to records[i];
            // RestoreJobJournal depends on this. It holds all attributes of the row, the standard
            // ones too.
            QHash<QString, QString>& attributes = found.RowAttributes.emplace_back();
            for (xmlAttrPtr attr = child->properties; attr != nullptr; attr = attr->next) {
                attributes.insert(AttrName(attr), AttrValue(attr));
            }
        }
    }
    records = std::move(result);
    if (extras != nullptr) {
        *extras = std::move(found);
    }
    return true;
}
