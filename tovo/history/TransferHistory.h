#pragma once
// The transfer history of a data set: ZGODOVINA.JSONL beside its TOVO.INI, one record of
// every run that reached the archive step, one JSON object a line (UTF-8), appended by the
// window and by `tovo --run`, also from several workstations at once.

#include "platform/Status.h"
#include "tovo/history/TransferRecord.h"

#include <QDate>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace tovo {

inline constexpr char kHistoryFileName[] = "ZGODOVINA.JSONL";

// How long an append waits for a run on another workstation to finish its own.
inline constexpr std::chrono::milliseconds kHistoryLockWait{3000};

// The history of the data-set folder `dataSetFolder` (root + dataSet, as TOVO.INI's).
QString historyPath(const QString& dataSetFolder);

// Appends `record` as one line under the file's lock and flushes it to the disk. A failure
// names the file; nothing of the record is left behind.
platform::Status appendToHistory(const QString& path, const TransferRecord& record);

// The longest line read as a record, far above any record written: a longer line is passed
// over without being held in memory whole.
inline constexpr qsizetype kMaxHistoryLineBytes = 1024 * 1024;

// A line of the history that holds one JSON object with a run id and a start time. Its
// record is parsed only when asked for, so that a long history is listed and printed at once.
struct HistoryLine
{
    // The object in compact JSON, every control character in its texts escaped; fields that
    // this version does not know are kept.
    QByteArray json;
    QDateTime start;

    static HistoryLine of(const TransferRecord& record);
    // The start time; invalid when it has none.
    QDateTime started() const { return start; }
    // The record; nothing when the line is no record after all.
    std::optional<TransferRecord> record() const;
};

// The lines of the records in the order they were appended. A line that is no JSON object
// of a record (cut off by a power failure, damaged, or longer than kMaxHistoryLineBytes) is
// passed over. A missing file has none; a file that cannot be read fails.
platform::Result<std::vector<HistoryLine>> readHistoryLines(const QString& path);

// The records in the order they were appended. A line that is no record (cut off by a power
// failure, or damaged) is passed over. A missing file is an empty history; a file that
// cannot be read fails.
platform::Result<std::vector<TransferRecord>> readHistory(const QString& path);

// The last record whose archive arrived, read from the end of the file; nothing when there
// is none or the file cannot be read.
std::optional<TransferRecord> lastSuccessfulTransfer(const QString& path);

// The records started on `since` or later (local date); all of them without a date.
std::vector<TransferRecord> startedSince(std::vector<TransferRecord> records,
                                         const std::optional<QDate>& since);
std::vector<HistoryLine> startedSince(std::vector<HistoryLine> lines,
                                      const std::optional<QDate>& since);

} // namespace tovo
