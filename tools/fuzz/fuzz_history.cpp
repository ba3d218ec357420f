// Any bytes as a data set's history: the lines listed, the records read and the last
// successful transfer found from the file's end agree with one another; every listed line
// is JSON without control characters that reads back as the same record, and a record
// written again reads back as itself.
#include "FuzzFile.h"
#include "tovo/history/TransferHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = QString::fromStdString(fuzz::writeInput("tovo-fuzz-history", data, size));
    const auto lines = tovo::readHistoryLines(path);
    const auto records = tovo::readHistory(path);
    if (!lines || !records || lines->size() != records->size())
        std::abort();
    std::optional<tovo::TransferRecord> lastSuccess;
    for (size_t k = 0; k < records->size(); ++k) {
        const tovo::HistoryLine& line = (*lines)[k];
        const tovo::TransferRecord& record = (*records)[k];
        for (const char c : line.json)
            if (static_cast<unsigned char>(c) < 0x20)
                std::abort();
        const std::optional<tovo::TransferRecord> listed = line.record();
        if (!listed || listed->toJson() != record.toJson() || line.started() != record.started)
            std::abort();
        const std::optional<tovo::TransferRecord> again = tovo::HistoryLine::of(record).record();
        if (!again || again->toJson() != record.toJson())
            std::abort();
        if (record.archiveSize < -1 || record.started.isNull())
            std::abort();
        if (record.succeeded())
            lastSuccess = record;
    }
    const std::optional<tovo::TransferRecord> last = tovo::lastSuccessfulTransfer(path);
    if (last.has_value() != lastSuccess.has_value() ||
        (last && last->toJson() != lastSuccess->toJson()))
        std::abort();
    return 0;
}
