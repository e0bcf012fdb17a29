#include "BatchFiles.h"

#include "joblist/BatchXml.h"
#include "joblist/JobListModel.h"
#include "support/Error.h"
#include "support/StringUtils.h"
#include "support/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString ReadBatchFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw TError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    }
    return DecodeBatchBytes(bytes, path);
}

void WriteBatchFile(const QString& path, const QString& text) {
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        throw TError(QStringLiteral("Cannot write file \"%1\". The text holds characters that the "
                                    "system's encoding cannot store.")
                         .arg(path));
    }
    if (const QString reason = ReplaceFileWhole(path, bytes); !reason.isEmpty()) {
        throw TError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
}

void SaveBatchXML(TJobListModel& model, const QString& path) {
    model.RefreshRecordStatuses();
    const auto records = model.Records();
    WriteBatchFile(path, JobsToBatchXML(records));
}

bool LoadBatchXML(TJobListModel& model, const QString& path) {
    const QString text = ReadBatchFile(path);
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    if (!ParseBatchXML(text, records)) {
        return false;
    }
    model.AddRecordsToList(std::move(records));
    return true;
}

void SaveBatchText(const TJobListModel& model, const QString& path) {
    QString text;
    for (const TTreeViewRecord* record : model.Records()) {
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
    const QStringList lines = SplitBatchLines(ReadBatchFile(path));
    const QString ready = model.StatusText(TJobStatus::Ready);
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    records.reserve(static_cast<size_t>(lines.size()));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) {
            continue; // a blank line names no file
        }
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = line;
        record->Status = ready;
        records.push_back(std::move(record));
    }
    const auto added = static_cast<int>(records.size());
    model.AddRecordsToList(std::move(records));
    return added;
}

TBatchForm BatchFormOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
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

TBatchResult LoadBatch(TJobListModel& model, const QString& path) {
    switch (BatchFormOf(path)) {
    case TBatchForm::Xml:
        return LoadBatchXML(model, path) ? TBatchResult::Done : TBatchResult::Corrupt;
    case TBatchForm::Text:
        LoadBatchText(model, path);
        return TBatchResult::Done;
    case TBatchForm::None:
        break;
    }
    return TBatchResult::NotABatchName;
}
