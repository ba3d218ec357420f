#pragma once
// What the window and `tovo --history --overdue` tell of a data set without anyone opening its
// history: that no archive has arrived for longer than the office allows, and that an
// unattended run failed since the last delivery.

#include "platform/Status.h"
#include "tovo/history/HistoryWatch.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovo {

class InstallSettings;

// The warning period of a data set: OpozoriloDni of its TOVO.INI (`settingsFile`), else the
// installation's OverdueDays; 0 is the warning off. Fails only for an OverdueDays that is no
// number from 0 to kMostOverdueDays, naming the key.
platform::Result<int> overdueDaysOf(const InstallSettings& install, const QString& settingsFile);

// The overdue check of the data set `dataSetFolder` (root + data set) at `now`. An unusable
// OverdueDays is overdue, with the reason as its text: a check that cannot be made must not
// look like one that passed.
OverdueCheck overdueCheckOf(const InstallSettings& install, const QString& dataSetFolder,
                            const QDateTime& now);

struct DeliveryNotices
{
    QString overdue;   // the overdue warning; empty when there is none
    QString failedRun; // a failed unattended run since the last delivery; empty when none

    bool empty() const { return overdue.isEmpty() && failedRun.isEmpty(); }
};

// The notices of the data set `dataSetFolder` at `now`; a history that cannot be read has
// none (the window's "Zgodovina" says why).
DeliveryNotices deliveryNoticesOf(const InstallSettings& install, const QString& dataSetFolder,
                                  const QDateTime& now);

} // namespace tovo
