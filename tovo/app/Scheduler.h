#pragma once
// The system's scheduler as the window uses it: the schedules of this program listed, one
// set (or changed) and one removed, each change whole or not at all. The commands go through
// a seam (`CommandRunner`), so that tests hand them to stand-ins and never touch the
// machine's own crontab, systemd or Task Scheduler.

#include "platform/Paths.h"
#include "platform/Status.h"
#include "tovo/app/Schedule.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tovo {

struct CommandOutcome
{
    bool started = false; // false: the program could not be started (not installed)
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments`, `input` on its standard input, and waits for it.
using CommandRunner = std::function<CommandOutcome(
    const QString& program, const QStringList& arguments, const QByteArray& input)>;

// The real one: a process of its own, given 30 s.
CommandRunner processRunner();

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

// systemd's user instance: the unit files in `unitFolder` (…/systemd/user), `systemctl`
// the command that loads and starts them.
std::unique_ptr<Scheduler> systemdScheduler(const QString& unitFolder,
                                            const ScheduleProgram& program, CommandRunner runner,
                                            const QString& systemctl = QStringLiteral("systemctl"));

// The user's crontab through the command `crontab` (-l to read, - to replace the whole
// table at once); other lines of the table stay as they are.
std::unique_ptr<Scheduler> cronScheduler(const ScheduleProgram& program, CommandRunner runner,
                                         const QString& crontab = QStringLiteral("crontab"));

// Windows' Task Scheduler through `schtasks`: the task's XML written to a file in
// `tempFolder` (UTF-16 with its byte order mark) and handed to /Create /XML, the task named
// "tovo\<scheduleId>", run as `user` ("DOMAIN\name"). The program is schtasks.exe in the
// system folder, by its full path.
std::unique_ptr<Scheduler> taskScheduler(
    const QString& tempFolder, const ScheduleProgram& program, const QString& user,
    CommandRunner runner,
    const QString& schtasks = QString::fromStdString(platform::systemProgram("schtasks")));

// The folder of systemd's user units: $XDG_CONFIG_HOME/systemd/user, or ~/.config/….
QString systemdUserUnitFolder();

// The scheduler of this computer: on Windows the Task Scheduler; elsewhere systemd's user
// instance when `systemctl --user` answers, else crontab when it is installed. Nothing when
// the computer has neither.
std::unique_ptr<Scheduler> systemScheduler(const ScheduleProgram& program,
                                           CommandRunner runner = processRunner());

} // namespace tovo
