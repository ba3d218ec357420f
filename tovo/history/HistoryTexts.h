#pragma once
// How the history shows a record to the clerk, in the window and on the console: the
// date, the period copied, the route and the result in Slovenian; a size is `sizeText`.

#include "tovo/history/SizeText.h"
#include "tovo/history/TransferRecord.h"

#include <QString>

namespace tovo {

// "dd.mm.yyyy hh:mm" in local time.
QString historyTimeText(const QDateTime& time);
// The start time, with " (samodejno)" after it for a run nobody watched (`tovo --run`).
QString historyStartText(const TransferRecord& record);
// "vse do dd.mm.yyyy" for a whole copy, "dd.mm.yyyy–dd.mm.yyyy" for a dated one.
QString historyPeriodText(const TransferRecord& record);
QString historyRouteText(const QString& route);
QString historyOutcomeText(const QString& outcome);
QString historyNotificationText(const QString& notification);

// The line of the main window: "Zadnji uspešen prenos: dd.mm.yyyy hh:mm", or that there
// has been none.
QString lastTransferText(const std::optional<TransferRecord>& last);

} // namespace tovo
