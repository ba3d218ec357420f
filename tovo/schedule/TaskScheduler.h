#pragma once
// Windows' Task Scheduler as the system's scheduler: one task per schedule. Built on every
// system, so that its commands are checked everywhere against a stand-in.

#include "platform/Paths.h"
#include "tovo/schedule/CommandRunner.h"
#include "tovo/schedule/ScheduleProgram.h"
#include "tovo/schedule/Scheduler.h"

#include <QString>

#include <memory>

namespace tovo {

// Through `schtasks`: the task's XML written to a file in `tempFolder` (UTF-16 with its byte
// order mark) and handed to /Create /XML, the task named "tovo\<scheduleId>", run as `user`
// ("DOMAIN\name"). The program is schtasks.exe in the system folder, by its full path.
std::unique_ptr<Scheduler> taskScheduler(
    const QString& tempFolder, const ScheduleProgram& program, const QString& user,
    CommandRunner runner,
    const QString& schtasks = QString::fromStdString(platform::systemProgram("schtasks")));

} // namespace tovo
