/*
 * Keeps transfer schedules as Windows tasks by running schtasks through the injected command
 * runner. Nothing is cached: reading lists the task names and then fetches each matching task's
 * XML, so the system's tasks are the only record. Writing goes the other way, from schedule to XML
 * to a temporary file that schtasks imports. Setting and removing derive the task name from root
 * and data set alone, so both reach the same task without any stored handle.
 */
#include "tovo/schedule/TaskScheduler.h"

#include "tovo/schedule/ScheduleTexts.h"
#include "tovo/schedule/SchedulerSteps.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

namespace tovo {

using namespace schedulerSteps;

namespace {

class TaskScheduler final : public Scheduler
{
public:
    TaskScheduler(QString tempFolder, ScheduleProgram program, QString user, CommandRunner runner,
                  QString schtasks)
        : m_temp(std::move(tempFolder)), m_program(std::move(program)), m_user(std::move(user)),
          m_run(std::move(runner)), m_schtasks(std::move(schtasks))
    {
    }

    QString kind() const override { return QStringLiteral("Task Scheduler"); }
    bool runsMissedLater() const override { return true; }

    platform::Result<std::vector<TransferSchedule>> schedules() override
    {
        // The task names one a line (CSV without a heading), then each of ours as XML.
        const CommandOutcome list = m_run(m_schtasks,
                                          {QStringLiteral("/Query"), QStringLiteral("/FO"),
                                           QStringLiteral("CSV"), QStringLiteral("/NH")},
                                          {});
        // Only a failed listing fails the whole call; a single task that cannot be read is skipped
        // further down.
        if (!succeeded(list))
            return refused(kNotRead, list);
        std::vector<TransferSchedule> found;
        QStringList seen;
        for (const QString& line : QString::fromLocal8Bit(list.out).split(u'\n')) {
            // The first CSV field without its quotes: "\tovo\tovo-prenos-x","N/A","Ready" gives
            // \tovo\tovo-prenos-x.
            const QString name = line.section(u',', 0, 0).remove(u'"').trimmed();
            // schtasks can list a task once per trigger, so a repeated name is passed over to keep
            // one schedule per task. The listing shows names with a leading backslash, which the
            // prefix must therefore include.
            if (!name.startsWith(QStringLiteral("\\tovo\\tovo-prenos-")) || seen.contains(name))
                continue;
            seen << name;
            const CommandOutcome xml = m_run(
                m_schtasks,
                {QStringLiteral("/Query"), QStringLiteral("/TN"), name, QStringLiteral("/XML")},
                {});
            // A failed query yields a default schedule, whose null time is invalid, so the check
            // below drops it.
            const TransferSchedule schedule =
                succeeded(xml) ? scheduleFromTaskXml(QString::fromLocal8Bit(xml.out))
                               : TransferSchedule{};
            if (schedule.time.isValid())
                found.push_back(schedule);
        }
        return found;
    }

    platform::Status setSchedule(const TransferSchedule& schedule) override
    {
        // Names are checked before anything is written or run, so a refusal here leaves no file
        // and no changed task.
        if (std::optional<platform::Status> refused = refusedNames(schedule, m_program, true))
            return *refused;
        const QString file = QDir(m_temp).filePath(scheduleId(schedule.root, schedule.dataSet) +
                                                   QStringLiteral(".xml"));
        const QString xml = windowsTaskXml(schedule, m_program, m_user);
        // The byte order mark FF FE announces UTF-16 with the low byte first. Each code unit takes
        // two bytes, so 100 units make a file of 202 bytes.
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
        if (!writeFile(file, bytes))
            return platform::Status::error(std::string(kNotSet) + ": datoteke " +
                                           file.toStdString() + " ni mogoče zapisati.");
        // /F replaces a task of the same name in one step: a refusal leaves the old one.
        const CommandOutcome outcome =
            m_run(m_schtasks,
                  {QStringLiteral("/Create"), QStringLiteral("/TN"),
                   taskName(schedule.root, schedule.dataSet), QStringLiteral("/XML"),
                   QDir::toNativeSeparators(file), QStringLiteral("/F")},
                  {});
        // Removed before the outcome is examined, so the file goes after a refusal too; schtasks
        // has finished with it by then.
        QFile::remove(file);
        if (!succeeded(outcome))
            return refused(kNotSet, outcome);
        return {};
    }

    platform::Status removeSchedule(const QString& root, const QString& dataSet) override
    {
        const QString name = taskName(root, dataSet);
        const CommandOutcome exists =
            m_run(m_schtasks, {QStringLiteral("/Query"), QStringLiteral("/TN"), name}, {});
        // A failed query counts as no such task, so removing a schedule twice succeeds both times.
        if (!succeeded(exists))
            return {};
        // Here /F suppresses the confirmation question, which nobody would be there to answer.
        const CommandOutcome outcome = m_run(
            m_schtasks,
            {QStringLiteral("/Delete"), QStringLiteral("/TN"), name, QStringLiteral("/F")}, {});
        if (!succeeded(outcome))
            return refused(kNotRemoved, outcome);
        return {};
    }

private:
    static QString taskName(const QString& root, const QString& dataSet)
    {
        // schedules() finds a task again only if its id starts with "tovo-prenos-", so folder and
        // id prefix must change together with the filter there.
        return QStringLiteral("\\tovo\\") + scheduleId(root, dataSet);
    }

    QString m_temp;
    ScheduleProgram m_program;
    QString m_user;
    CommandRunner m_run;
    QString m_schtasks;
};

} // namespace

std::unique_ptr<Scheduler> taskScheduler(const QString& tempFolder, const ScheduleProgram& program,
                                         const QString& user, CommandRunner runner,
                                         const QString& schtasks)
{
    return std::make_unique<TaskScheduler>(tempFolder, program, user, std::move(runner), schtasks);
}

} // namespace tovo
