/*
 * Keeps transfer schedules as marked lines in the user's crontab, next to lines that belong to
 * others. Nothing is cached: each operation reads the table afresh through the command runner.
 * Setting and removing share one path that drops the marked line of the data set, appends the new
 * one if there is one, and writes the whole table back.
 */
#include "tovo/schedule/CronScheduler.h"

#include "tovo/schedule/ScheduleTexts.h"
#include "tovo/schedule/SchedulerSteps.h"

#include <optional>
#include <utility>

namespace tovo {

using namespace schedulerSteps;

namespace {

class CronScheduler final : public Scheduler
{
public:
    CronScheduler(ScheduleProgram program, CommandRunner runner, QString crontab)
        : m_program(std::move(program)), m_run(std::move(runner)), m_crontab(std::move(crontab))
    {
    }

    QString kind() const override { return QStringLiteral("crontab"); }
    bool runsMissedLater() const override { return false; }

    platform::Result<std::vector<TransferSchedule>> schedules() override
    {
        const platform::Result<QStringList> lines = table(kNotRead);
        if (!lines)
            return lines.status();
        std::vector<TransferSchedule> found;
        for (const QString& line : *lines) {
            // Lines that are not a schedule come back with an invalid time and are skipped.
            const TransferSchedule schedule = scheduleFromCronLine(line);
            if (schedule.time.isValid())
                found.push_back(schedule);
        }
        return found;
    }

    platform::Status setSchedule(const TransferSchedule& schedule) override
    {
        // Names are checked before the table is read, so a refused schedule leaves the old one in
        // place.
        if (std::optional<platform::Status> refused = refusedNames(schedule, m_program, false))
            return *refused;
        return replace(kNotSet, schedule.root, schedule.dataSet, cronLine(schedule, m_program));
    }

    platform::Status removeSchedule(const QString& root, const QString& dataSet) override
    {
        return replace(kNotRemoved, root, dataSet, QString());
    }

private:
    // The lines of the user's table. A table the user has not got yet is empty; any other
    // failure to read it stops the change, so that no line of the user's own is lost.
    platform::Result<QStringList> table(const char* what)
    {
        const CommandOutcome outcome = m_run(m_crontab, {QStringLiteral("-l")}, {});
        // All these signs together mean "no table yet"; a failure with other words is reported,
        // since taking it for an empty table would let the next write wipe the user's lines.
        if (outcome.started && outcome.exitCode != 0 && outcome.out.isEmpty() &&
            outcome.err.contains("no crontab for"))
            return QStringList();
        if (!succeeded(outcome))
            return refused(what, outcome);
        return QString::fromUtf8(outcome.out).split(u'\n', Qt::SkipEmptyParts);
    }

    platform::Status replace(const char* what, const QString& root, const QString& dataSet,
                             const QString& newLine)
    {
        platform::Result<QStringList> lines = table(what);
        if (!lines)
            return lines.status();
        // The closing space ends the id, so that "# ab " does not match a line marked "# abc ".
        const QString mark = QStringLiteral("# ") + scheduleId(root, dataSet) + u' ';
        QStringList kept;
        for (const QString& line : *lines)
            if (!line.contains(mark))
                kept << line;
        // Removing a schedule that is not there succeeds without writing.
        if (kept.size() == lines->size() && newLine.isEmpty())
            return {};
        if (!newLine.isEmpty())
            kept << newLine;
        // The final newline matters, because crontab may refuse a table whose last line lacks one.
        const QByteArray text = kept.isEmpty() ? QByteArray() : (kept.join(u'\n') + u'\n').toUtf8();
        // "-" replaces the entire table with standard input, so `text` must hold the foreign lines
        // too. With five lines, one of them marked, removal writes four and setting writes five.
        const CommandOutcome outcome = m_run(m_crontab, {QStringLiteral("-")}, text);
        if (!succeeded(outcome))
            return refused(what, outcome);
        return {};
    }

    ScheduleProgram m_program;
    CommandRunner m_run;
    QString m_crontab;
};

} // namespace

std::unique_ptr<Scheduler> cronScheduler(const ScheduleProgram& program, CommandRunner runner,
                                         const QString& crontab)
{
    return std::make_unique<CronScheduler>(program, std::move(runner), crontab);
}

} // namespace tovo
