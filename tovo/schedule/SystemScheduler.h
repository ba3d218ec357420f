#pragma once
// The scheduler of this computer, for "Urnik".

#include "tovo/schedule/CommandRunner.h"
#include "tovo/schedule/ScheduleProgram.h"
#include "tovo/schedule/Scheduler.h"

#include <memory>

namespace tovo {

// On Windows the Task Scheduler; elsewhere systemd's user instance when `systemctl --user`
// answers, else crontab when it is installed. Nothing when the computer has neither.
std::unique_ptr<Scheduler> systemScheduler(const ScheduleProgram& program,
                                           CommandRunner runner = processRunner());

} // namespace tovo
