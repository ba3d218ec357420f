#pragma once
// systemd's user instance as the system's scheduler: a timer and its service per schedule.

#include "tovo/schedule/CommandRunner.h"
#include "tovo/schedule/ScheduleProgram.h"
#include "tovo/schedule/Scheduler.h"

#include <QString>

#include <memory>

namespace tovo {

// The unit files in `unitFolder` (…/systemd/user), `systemctl` the command that loads and
// starts them.
std::unique_ptr<Scheduler> systemdScheduler(const QString& unitFolder,
                                            const ScheduleProgram& program, CommandRunner runner,
                                            const QString& systemctl = QStringLiteral("systemctl"));

// The folder of systemd's user units: $XDG_CONFIG_HOME/systemd/user, or ~/.config/….
QString systemdUserUnitFolder();

} // namespace tovo
