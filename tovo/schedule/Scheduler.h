#pragma once
// The system's scheduler as the window uses it: the schedules of this program listed, one
// set (or changed) and one removed, each change whole or not at all. Its commands go through
// `CommandRunner`.

#include "platform/Status.h"
#include "tovo/schedule/TransferSchedule.h"

#include <QString>

#include <vector>

namespace tovo {

class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // "systemd", "crontab" or "Task Scheduler", for the run's record and the support.
    virtual QString kind() const = 0;
    // Whether a run missed while the computer was off starts when it is on again (systemd's
    // Persistent timer, the task's StartWhenAvailable) rather than being skipped (cron).
    virtual bool runsMissedLater() const = 0;
    // The schedules this program set, in no particular order.
    virtual platform::Result<std::vector<TransferSchedule>> schedules() = 0;
    // Sets the schedule of `schedule`'s root and data set, replacing one it had. A failure says
    // in Slovenian that the system refused it, and leaves every schedule as it was.
    virtual platform::Status setSchedule(const TransferSchedule& schedule) = 0;
    // Removes the schedule of the root and data set; none is no failure.
    virtual platform::Status removeSchedule(const QString& root, const QString& dataSet) = 0;
};

} // namespace tovo
