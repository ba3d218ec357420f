/*
 * Carries out one schedule action per call and turns its outcome into console lines and an exit
 * code. The root is settled first, then the scheduler is obtained, and only then does the action
 * matter. Listing ends before a data set is looked at, while setting and removing first resolve
 * the typed name to one that the root lists. A failed scheduler call prints its own message and
 * gives the refusal code.
 */
#include "tovo/cli/ScheduleCommand.h"

#include "tovo/app/ConsoleText.h"
#include "tovo/app/DataSets.h"
#include "tovo/app/Startup.h"
#include "tovo/app/StartupChoice.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/DataSetChoice.h"
#include "tovo/cli/ExitCodes.h"
#include "tovo/core/ProgramSettings.h"
#include "tovo/schedule/ScheduleTexts.h"
#include "tovo/schedule/SystemScheduler.h"

#include <QCoreApplication>

#include <cstdio>

namespace tovo {

namespace {

int refused(const platform::Status& status)
{
    writeConsoleLine(stderr, QString::fromStdString(status.message()));
    return kExitScheduleRefused;
}

} // namespace

int scheduleCommand(const CommandLine& line)
{
    // Zero means go on; any other value is already the exit code.
    if (const int problem = checkRootOption(line); problem != 0)
        return problem;
    const Startup startup = startUp(StartupInputs::fromProcess());
    // VERANT is required only when the root has to come from the startup.
    if (!line.root && startup.verantMissing()) {
        writeConsoleLine(stderr, kVerantMissing);
        return kExitConfiguration;
    }
    const QString root = line.root ? heldRoot(*line.root) : startup.firstRoot;

    // The scheduled run starts this program as it is, with the roots of this environment,
    // as the window's "Urnik" hands them.
    const ScheduleProgram program{QCoreApplication::applicationFilePath(),
                                  qEnvironmentVariable("VERANT")};
    const std::unique_ptr<Scheduler> scheduler = systemScheduler(program);
    if (!scheduler) {
        writeConsoleLine(stderr, QString::fromUtf8(kNoSystemScheduler));
        return kExitScheduleRefused;
    }

    // Handled before the lookup below, which reads the data set unchecked: set and remove must
    // arrive with one, and set with a time as well. The root does not filter the list.
    if (*line.scheduleAction == ScheduleAction::List) {
        const platform::Result<std::vector<TransferSchedule>> schedules = scheduler->schedules();
        if (!schedules)
            return refused(schedules.status());
        for (const TransferSchedule& s : *schedules)
            writeConsoleLine(stdout, scheduleListLine(s));
        if (schedules->empty())
            writeConsoleLine(stdout, QString::fromUtf8(kNoSchedules));
        return 0;
    }

    // The data set as the root lists it, so that the schedule carries the name the window
    // shows (and finds it again).
    const QStringList listed = listDataSets(root);
    QString dataSet;
    // Case and outer blanks are ignored, so " abc " finds "ABC" and goes on as "ABC". With several
    // matches the last one counts.
    for (const QString& name : listed)
        if (name.trimmed().compare(line.dataSet->trimmed(), Qt::CaseInsensitive) == 0)
            dataSet = name.trimmed();
    if (dataSet.isEmpty()) {
        writeConsoleLine(
            stderr, QStringLiteral("--data-set: v %1 ni podatkov %2.").arg(root, *line.dataSet));
        return kExitBadCommandLine;
    }

    if (*line.scheduleAction == ScheduleAction::Remove) {
        if (const platform::Status removed = scheduler->removeSchedule(root, dataSet); !removed)
            return refused(removed);
        writeConsoleLine(stdout,
                         QStringLiteral("Urnik: podatki %1 nimajo več urnika").arg(dataSet));
        return 0;
    }

    const TransferSchedule schedule{root, dataSet, *line.time, line.workingDays};
    if (const platform::Status set = scheduler->setSchedule(schedule); !set)
        return refused(set);
    writeConsoleLine(stdout, QStringLiteral("Urnik: ") + scheduleListLine(schedule));
    writeConsoleLine(stdout, scheduleNotice(scheduler->runsMissedLater()));
    return 0;
}

} // namespace tovo
