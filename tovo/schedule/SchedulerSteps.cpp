/*
 * Turns command outcomes and name problems into the statuses the window shows, and reads and
 * writes the schedulers' files whole.
 */
#include "tovo/schedule/SchedulerSteps.h"

#include "tovo/schedule/ScheduleTexts.h"

#include <QFile>
#include <QSaveFile>

#include <string>

namespace tovo::schedulerSteps {

// A command that never started has no exit code worth showing, so it gets a message of its own.
platform::Status refused(const char* what, const CommandOutcome& outcome)
{
    if (!outcome.started)
        return platform::Status::error(
            std::string(what) + ": programa za urnike na tem računalniku ni mogoče zagnati.");
    return platform::Status::error(std::string(what) +
                                   ": sistem je spremembo zavrnil (izhodna koda " +
                                   std::to_string(outcome.exitCode) + ").");
}

bool succeeded(const CommandOutcome& outcome)
{
    return outcome.started && outcome.exitCode == 0;
}

// Meant to be asked before any file or command is touched, as SystemdScheduler does.
std::optional<platform::Status> refusedNames(const TransferSchedule& schedule,
                                             const ScheduleProgram& program, bool taskScheduler)
{
    const QString problem = scheduleNamesProblem(schedule, program, taskScheduler);
    if (problem.isEmpty())
        return std::nullopt;
    return platform::Status::badValue(std::string(kNotSet) + ": " + problem.toStdString());
}

// An empty file gives empty bytes, not nothing; a caller that restores files relies on this
// difference.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and commit puts it in place; a short write skips
    // commit, and the temporary file is dropped.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace tovo::schedulerSteps
