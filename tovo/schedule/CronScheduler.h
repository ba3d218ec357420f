#pragma once
// The user's crontab as the system's scheduler: one line per schedule.

#include "tovo/schedule/CommandRunner.h"
#include "tovo/schedule/ScheduleProgram.h"
#include "tovo/schedule/Scheduler.h"

#include <QString>

#include <memory>

namespace tovo {

// The table through the command `crontab` (-l to read, - to replace the whole table at
// once); other lines of the table stay as they are.
std::unique_ptr<Scheduler> cronScheduler(const ScheduleProgram& program, CommandRunner runner,
                                         const QString& crontab = QStringLiteral("crontab"));

} // namespace tovo
