// Batch lists: the bytes of a list file are read as text (a byte-order mark chooses the
// encoding), then as the XML form and as the text form. An XML list that reads is written again
// and reads back with the same jobs.
#include "FuzzCheck.h"
#include "joblist/BatchText.h"
#include "joblist/BatchXml.h"
#include "support/Error.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text;
    try {
        text = DecodeBatchBytes(FuzzBytes(data, size), QStringLiteral("list"));
    } catch (const TError&) {
        return 0;
    }
    SplitBatchLines(text);

    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    if (!ParseBatchXML(text, records)) {
        FUZZ_CHECK(records.empty());
        return 0;
    }
    std::vector<const TTreeViewRecord*> rows;
    for (const auto& record : records) {
        rows.push_back(record.get());
    }
    std::vector<std::unique_ptr<TTreeViewRecord>> reread;
    FUZZ_CHECK(ParseBatchXML(JobsToBatchXML(rows), reread));
    FUZZ_CHECK(reread.size() == records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        FUZZ_CHECK(reread[i]->Filename == records[i]->Filename);
        FUZZ_CHECK(reread[i]->Error == records[i]->Error);
        FUZZ_CHECK(reread[i]->Status == records[i]->Status);
        FUZZ_CHECK(reread[i]->Converted == records[i]->Converted);
    }
    return 0;
}
