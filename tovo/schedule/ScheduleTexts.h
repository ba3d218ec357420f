#pragma once
// What each scheduler is handed for a scheduled transfer, made here as text (a systemd user
// timer and its service, a crontab line, a Windows Task Scheduler task in XML), and read
// back from it, so that every form is checked on any system.

#include "tovo/schedule/ScheduleProgram.h"
#include "tovo/schedule/TransferSchedule.h"

#include <QString>
#include <QStringList>

namespace tovo {

// The one name of a data set's schedule: "tovo-prenos-" + the data set's letters and digits
// + "-" + eight hex digits of the root and data set, so that the same data set in two roots
// gets two schedules and no name carries a character a scheduler refuses.
QString scheduleId(const QString& root, const QString& dataSet);

// Why the schedule cannot carry its names, in Slovenian; empty when it can. A control
// character (a line break, for one) in the root, the data set, the program's path or VERANT
// would add lines to a scheduler's table or cut its command, so every scheduler refuses it;
// for Windows' Task Scheduler (`taskScheduler`) a "%" too, which it reads as the start of an
// environment variable in a task's command and arguments, with no escape. Every other
// character reaches the program as it is.
QString scheduleNamesProblem(const TransferSchedule& schedule, const ScheduleProgram& program,
                             bool taskScheduler);

// "vsak dan ob 02:30" or "vsak delavnik ob 02:30".
QString scheduleText(const TransferSchedule& schedule);

// "FIRMA24.P – vsak dan ob 02:30 (/srv/KARVEN/)": one schedule in a list of them.
QString scheduleListLine(const TransferSchedule& schedule);

// What a schedule needs of the computer, as its scheduler (`runsMissedLater`, see Scheduler)
// treats a run missed while it was off.
QString scheduleNotice(bool runsMissedLater);

// The list when no data set has a schedule, and the computer without a scheduler.
inline const char* const kNoSchedules = "Noben podatek še nima urnika.";
inline const char* const kNoSystemScheduler =
    "Na tem računalniku samodejnih prenosov ni mogoče nastaviti.";

// The arguments of the scheduled run: --run --root R --data-set D.
QStringList scheduledArguments(const TransferSchedule& schedule);

// systemd: the service that runs the program once and the timer that starts it. The timer
// is Persistent (a run missed while the computer was off starts at the next start-up); a
// oneshot service that still runs is not started twice. The first line of each holds the
// root and data set for reading the schedule back.
QString systemdServiceText(const TransferSchedule& schedule, const ScheduleProgram& program);
QString systemdTimerText(const TransferSchedule& schedule);

// The crontab line, ending with the comment "# <scheduleId>" by which it is found again; the
// run holds a lock (flock -n), so that a run that outlasts a day is not joined by a second.
QString cronLine(const TransferSchedule& schedule, const ScheduleProgram& program);

// The Windows Task Scheduler task (the XML of `schtasks /Create /XML`, as UTF-16 text): a
// daily or weekly calendar trigger, StartWhenAvailable (a run missed while the computer was
// off starts when it is on again), MultipleInstancesPolicy IgnoreNew, run as `user` whether
// logged on or not (S4U, no password stored), the program with its arguments quoted as
// Windows reads a command line.
QString windowsTaskXml(const TransferSchedule& schedule, const ScheduleProgram& program,
                       const QString& user);

// Arguments joined into one Windows command line (CommandLineToArgvW reads them back).
QString windowsCommandLine(const QStringList& arguments);

// Reads a schedule back from the first line of a systemd unit, a crontab line or a task's
// XML; an invalid time when the text is none of ours.
TransferSchedule scheduleFromSystemdTimer(const QString& timerText);
TransferSchedule scheduleFromCronLine(const QString& line);
TransferSchedule scheduleFromTaskXml(const QString& xml);

} // namespace tovo
