/*
 * Reads and writes batch lists, as XML or as plain text with one path per line. Saving builds the
 * whole text first and passes it to WriteBatchFile, which encodes it and replaces the target in
 * one step. Loading goes through ReadBatch, which fills a TBatchRead without changing the model,
 * and LoadBatchAs then appends the records. File and encoding failures are thrown as TError, while
 * a corrupt list or an unsuitable name comes back as a TBatchResult.
 */
#include "BatchFiles.h"

#include "joblist/BatchXml.h"
#include "joblist/JobListModel.h"
#include "support/Error.h"
#include "support/RegularFile.h"
#include "support/StringUtils.h"
#include "support/WholeFile.h"
#include "support/XmlLanguage.h"

#include <QFileInfo>
#include <QStringEncoder>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// One Ready job per line that names something.
std::vector<std::unique_ptr<TTreeViewRecord>> TextBatchRecords(const QString& text,
                                                               const QString& ready) {
    const QStringList lines = SplitBatchLines(text);
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    records.reserve(static_cast<size_t>(lines.size()));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) {
            continue; // a blank line names no file
        }
        auto record = std::make_unique<TTreeViewRecord>();
        // The line is trimmed only for the blank test; spaces around a name are kept, since they
        // can belong to it.
        record->Filename = line;
        record->Status = ready;
        records.push_back(std::move(record));
    }
    return records;
}

TBatchResult LoadBatchAs(TJobListModel& model, const QString& path, TBatchForm form,
                         QString* problem, std::vector<TJobHandle>* added) {
    TBatchRead read;
    // The file is read and parsed completely before the model is touched, so an exception or a
    // corrupt list leaves the rows as they were.
    const TBatchResult result = ReadBatch(model, path, form, read);
    if (problem != nullptr) {
        *problem = read.Problem;
    }
    // For any other result the caller's handle list is left as it was, not cleared.
    if (result == TBatchResult::Done) {
        std::vector<TJobHandle> handles = model.AddRecordsToList(std::move(read.Records));
        if (added != nullptr) {
            *added = std::move(handles);
        }
    }
    return result;
}

} // namespace

QString ReadBatchFile(const QString& path) {
    return DecodeBatchBytes(ReadRegularFile(path, kListFileLimit), path);
}

void WriteBatchFile(const QString& path, const QString& text) {
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder.encode(text);
    // The encoder puts a substitute for what it cannot store and only records the error, so it is
    // checked before the target is replaced. An existing list survives a failed encoding.
    if (encoder.hasError()) {
        throw TError(QStringLiteral("Cannot write file \"%1\". The text holds characters that the "
                                    "system's encoding cannot store.")
                         .arg(path));
    }
    // An empty reason means success.
    if (const QString reason = ReplaceFileWhole(path, bytes); !reason.isEmpty()) {
        throw TError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
}

void SaveBatchXML(TJobListModel& model, const QString& path) {
    // The XML is built from the records alone, so the statuses must be brought into them before
    // the records are fetched.
    model.RefreshRecordStatuses();
    const auto records = model.Records();
    WriteBatchFile(path, JobsToBatchXML(records));
}

bool LoadBatchXML(TJobListModel& model, const QString& path, QString* problem) {
    return LoadBatchAs(model, path, TBatchForm::Xml, problem, nullptr) == TBatchResult::Done;
}

void SaveBatchText(const TJobListModel& model, const QString& path) {
    QString text;
    for (const TTreeViewRecord* record : model.Records()) {
        // Read back, such a name would become two jobs: "a", line feed, "b.avi" gives "a" and
        // "b.avi". The exception leaves the target untouched, because writing starts only after
        // the loop.
        if (record->Filename.contains(QLatin1Char('\r')) ||
            record->Filename.contains(QLatin1Char('\n'))) {
            throw TError(QStringLiteral("The file name \"%1\" holds a line break and cannot be "
                                        "stored in a text batch list.")
                             .arg(record->Filename));
        }
        text += record->Filename + kCrLf;
    }
    WriteBatchFile(path, text);
}

int LoadBatchText(TJobListModel& model, const QString& path) {
    std::vector<TJobHandle> added;
    // The result can be ignored: the text form is never reported as corrupt, and a file that
    // cannot be read throws.
    LoadBatchAs(model, path, TBatchForm::Text, nullptr, &added);
    return static_cast<int>(added.size());
}

TBatchForm BatchFormOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Only the last dot of the file name counts, not one in a folder: "list.xml.txt" is text, and
    // "my.txt/list" has no form.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return TBatchForm::None;
    }
    const QString extension = AsciiLower(name.mid(dot));
    if (extension == QStringLiteral(".xml")) {
        return TBatchForm::Xml;
    }
    if (extension == QStringLiteral(".txt")) {
        return TBatchForm::Text;
    }
    return TBatchForm::None;
}

TBatchResult SaveBatch(TJobListModel& model, const QString& path) {
    switch (BatchFormOf(path)) {
    case TBatchForm::Xml:
        SaveBatchXML(model, path);
        return TBatchResult::Done;
    case TBatchForm::Text:
        SaveBatchText(model, path);
        return TBatchResult::Done;
    case TBatchForm::None:
        break;
    }
    return TBatchResult::NotABatchName;
}

TBatchResult ReadBatch(const TJobListModel& model, const QString& path, TBatchForm form,
                       TBatchRead& read) {
    // Cleared first, so a reused object holds nothing from an earlier list, even when reading
    // throws.
    read.Records.clear();
    read.Problem.clear();
    switch (form) {
    case TBatchForm::Xml:
        return ParseBatchXML(ReadBatchFile(path), read.Records, &read.Problem)
                   ? TBatchResult::Done
                   : TBatchResult::Corrupt;
    case TBatchForm::Text:
        // The model is needed only for its wording of the Ready status; no row is added here.
        read.Records = TextBatchRecords(ReadBatchFile(path), model.StatusText(TJobState::Ready));
        return TBatchResult::Done;
    case TBatchForm::None:
        break;
    }
    return TBatchResult::NotABatchName;
}

TBatchResult LoadBatch(TJobListModel& model, const QString& path, QString* problem,
                       std::vector<TJobHandle>* added) {
    // A name without a known extension yields NotABatchName before the file is opened.
    return LoadBatchAs(model, path, BatchFormOf(path), problem, added);
}

TBatchForm HandedBatchFormOf(const QString& path) {
    // None is never returned, so a list named "jobs.lst" is tried as XML and, if it is not XML,
    // reported as corrupt instead of being turned down by its name.
    return BatchFormOf(path) == TBatchForm::Text ? TBatchForm::Text : TBatchForm::Xml;
}

QString WrongBatchText(const TXMLLanguage& language, const QString& path, const QString& problem) {
    QString text = language.Text(QStringLiteral("cSWrongBatch"));
    // Without a problem text the file is not named either, and only the general message remains.
    if (!problem.isEmpty()) {
        text += QStringLiteral("\n") + path + QStringLiteral(": ") + problem;
    }
    return text;
}
