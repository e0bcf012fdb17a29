#pragma once

#include "joblist/BatchText.h"
#include "joblist/TreeViewRecord.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TJobListModel;
class TXMLLanguage;

// Batch list files of the job list, in the XML form (every job's status, error text and media
// information) or the text form (one input path per line). Files are written in the locale's
// encoding without a byte-order mark, with CR LF line ends, to a temporary file renamed over the
// target. When read, a byte-order mark selects the encoding, otherwise the locale's is assumed.
// Loading appends to the list and never clears it. A file that cannot be read or written throws
// TError; the list is then unchanged.

// Stores every row's Status cell in its record, then writes the XML form.
void SaveBatchXML(TJobListModel& model, const QString& path);

// Appends the jobs of an XML batch list. False, with nothing added, when the list is corrupt
// (the caller shows WrongBatchText). No media information is read again. `problem`, when given,
// says what was wrong and on which line.
bool LoadBatchXML(TJobListModel& model, const QString& path, QString* problem = nullptr);

// Writes the input path of every row, one per line; a job's relative folder is not kept, so its
// output goes straight into the output folder once read back. A path holding a line break cannot be
// written in this form and throws TError before anything is written.
void SaveBatchText(const TJobListModel& model, const QString& path);

// Appends one Ready job per line; an empty or white-space-only line adds none. No media
// information is read. Returns the number of jobs added.
int LoadBatchText(TJobListModel& model, const QString& path);

// The form a file name's extension selects: ".xml" or ".txt" in any letter case.
enum class TBatchForm { None, Xml, Text };
TBatchForm BatchFormOf(const QString& path);

// Saving or loading in the form the extension selects.
enum class TBatchResult {
    Done,
    Corrupt,       // an XML list that could not be read; nothing was added
    NotABatchName, // the extension selects no form; nothing was done
};
TBatchResult SaveBatch(TJobListModel& model, const QString& path);

// The jobs of a batch list, read but not added yet.
struct TBatchRead {
    std::vector<std::unique_ptr<TTreeViewRecord>> Records;
    QString Problem; // what was wrong with a corrupt list, and on which line
};
// Reads the list in the given form into `read`; Corrupt with read.Problem set when an XML list
// cannot be read. Throws TError when the file cannot be read.
TBatchResult ReadBatch(const TJobListModel& model, const QString& path, TBatchForm form,
                       TBatchRead& read);
// Reads and appends in the form the extension selects. `added`, when given, receives the handles
// of the rows added.
TBatchResult LoadBatch(TJobListModel& model, const QString& path, QString* problem = nullptr,
                       std::vector<TJobHandle>* added = nullptr);

// The form a list handed over from outside is read in: text for ".txt", XML for any other name.
TBatchForm HandedBatchFormOf(const QString& path);

// What the user is told of a corrupt list: the language's cSWrongBatch text, the file and what
// was wrong with it.
QString WrongBatchText(const TXMLLanguage& language, const QString& path, const QString& problem);

// Reads a whole batch list file as text. Throws TError when it cannot be read or its bytes are not
// valid in their encoding.
QString ReadBatchFile(const QString& path);

// Writes a batch list file in the locale's encoding, atomically. Throws TError when it cannot be
// written or the text cannot be encoded.
void WriteBatchFile(const QString& path, const QString& text);
