#pragma once
// What the history tells an office that does not open it: that no transfer has arrived for
// longer than it allows, and that a run nobody watched (`tovo --run` from a schedule) failed
// since the last delivery. Read by the main window and by `tovo --history --overdue`.

#include "tovo/history/TransferHistory.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tovo {

struct OverdueCheck
{
    bool overdue = false; // false also when the warning is off
    QString text;         // the warning when overdue; else what was found, for the console
};

// Whether the last delivery (`lastDelivery`, none when no archive has arrived yet) is older
// than `days` days at `now`; `days` 0 or less is the warning off. With the warning on, a data
// set that has never delivered is overdue: a schedule that never worked is what the warning
// is for.
OverdueCheck checkOverdue(const std::optional<TransferRecord>& lastDelivery, int days,
                          const QDateTime& now);

// The newest unattended run that did not deliver and came after the last run whose archive
// arrived, from lines in the order they were appended; nothing when a later run delivered or
// no unattended run failed. Only the records read from the end up to the last delivery are
// parsed.
std::optional<TransferRecord> failedUnattendedRun(const std::vector<HistoryLine>& lines);

// The window's line for such a run: what, when and why (the record's failure text).
QString failedUnattendedText(const TransferRecord& run);

} // namespace tovo
