/*
 * Hands the Task Scheduler the temporary folder and the current user as DOMAIN\name, taken from
 * the environment, without probing anything first.
 */
#include "tovo/schedule/SystemScheduler.h"

#include "tovo/schedule/TaskScheduler.h"

#include <QDir>

#include <utility>

namespace tovo {

std::unique_ptr<Scheduler> systemScheduler(const ScheduleProgram& program, CommandRunner runner)
{
    const QString user =
        qEnvironmentVariable("USERDOMAIN") + u'\\' + qEnvironmentVariable("USERNAME");
    return taskScheduler(QDir::tempPath(), program, user, std::move(runner));
}

} // namespace tovo
