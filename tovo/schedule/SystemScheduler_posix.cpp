/*
 * Picks the scheduler by asking systemd's user instance a harmless question first and looking for
 * crontab only when that fails.
 */
#include "tovo/schedule/SystemScheduler.h"

#include "tovo/schedule/CronScheduler.h"
#include "tovo/schedule/SchedulerSteps.h"
#include "tovo/schedule/SystemdScheduler.h"

#include <QStandardPaths>

#include <utility>

namespace tovo {

std::unique_ptr<Scheduler> systemScheduler(const ScheduleProgram& program, CommandRunner runner)
{
    // The runner is moved away only in a branch that returns, so it is still whole for cron.
    if (schedulerSteps::succeeded(
            runner(QStringLiteral("systemctl"),
                   {QStringLiteral("--user"), QStringLiteral("show-environment")}, {})))
        return systemdScheduler(systemdUserUnitFolder(), program, std::move(runner));
    if (!QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        return cronScheduler(program, std::move(runner));
    return nullptr;
}

} // namespace tovo
