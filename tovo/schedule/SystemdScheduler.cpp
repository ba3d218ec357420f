/*
 * Keeps each schedule as a timer and a service file in systemd's user unit folder and has
 * systemctl take them up. Setting writes both files, then reloads, enables and restarts the timer;
 * a failure on the way puts the old files back. Removing disables the timer before its files go.
 * Listing only reads the timer files.
 */
#include "tovo/schedule/SystemdScheduler.h"

#include "tovo/schedule/ScheduleTexts.h"
#include "tovo/schedule/SchedulerSteps.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

namespace tovo {

using namespace schedulerSteps;

namespace {

// Holds no list of schedules: the unit folder is the only state, read anew by each call.
class SystemdScheduler final : public Scheduler
{
public:
    SystemdScheduler(QString folder, ScheduleProgram program, CommandRunner runner,
                     QString systemctl)
        : m_folder(std::move(folder)), m_program(std::move(program)), m_run(std::move(runner)),
          m_systemctl(std::move(systemctl))
    {
    }

    QString kind() const override { return QStringLiteral("systemd"); }
    bool runsMissedLater() const override { return true; }

    platform::Result<std::vector<TransferSchedule>> schedules() override
    {
        std::vector<TransferSchedule> found;
        // The pattern must fit the names scheduleId makes. A folder that does not exist gives no
        // entries, and so an empty list.
        const QStringList timers =
            QDir(m_folder).entryList({QStringLiteral("tovo-prenos-*.timer")}, QDir::Files);
        for (const QString& name : timers) {
            const std::optional<QByteArray> text = readFile(QDir(m_folder).filePath(name));
            const TransferSchedule schedule =
                text ? scheduleFromSystemdTimer(QString::fromUtf8(*text)) : TransferSchedule{};
            // A file that cannot be read or is none of ours has no valid time and is passed over
            // without failing the list.
            if (schedule.time.isValid())
                found.push_back(schedule);
        }
        return found;
    }

    platform::Status setSchedule(const TransferSchedule& schedule) override
    {
        // This variable hides the function refused only within the if; the call further down is
        // the function again.
        if (std::optional<platform::Status> refused = refusedNames(schedule, m_program, false))
            return *refused;
        const QString id = scheduleId(schedule.root, schedule.dataSet);
        const QString service = QDir(m_folder).filePath(id + QStringLiteral(".service"));
        const QString timer = QDir(m_folder).filePath(id + QStringLiteral(".timer"));
        // Read before anything is written, since restore has no other copy.
        const std::optional<QByteArray> oldService = readFile(service);
        const std::optional<QByteArray> oldTimer = readFile(timer);
        const auto restore = [&] {
            for (const auto& [path, old] :
                 {std::pair{service, oldService}, std::pair{timer, oldTimer}}) {
                // Nothing read before means the file is new, so undoing it is removing it.
                if (old)
                    writeFile(path, *old);
                else
                    QFile::remove(path);
            }
            // systemd must reload here too, or it would keep the units that were just undone.
            systemctl({QStringLiteral("daemon-reload")});
        };
        if (!QDir().mkpath(m_folder) ||
            !writeFile(service, systemdServiceText(schedule, m_program).toUtf8()) ||
            !writeFile(timer, systemdTimerText(schedule).toUtf8())) {
            restore();
            return platform::Status::error(std::string(kNotSet) + ": datoteke urnika " +
                                           timer.toStdString() + " ni mogoče zapisati.");
        }
        // The order matters: systemd must read the new files before it can enable the timer.
        // Restart, unlike start, also acts on a timer that is already active, so a changed time
        // takes effect.
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("daemon-reload")},
              QStringList{QStringLiteral("enable"), id + QStringLiteral(".timer")},
              QStringList{QStringLiteral("restart"), id + QStringLiteral(".timer")}}) {
            const CommandOutcome outcome = systemctl(arguments);
            if (!succeeded(outcome)) {
                // A new timer is disabled while its file still exists, so that no link to it stays
                // behind; one that was there before stays enabled.
                if (!oldTimer)
                    systemctl({QStringLiteral("disable"), id + QStringLiteral(".timer")});
                restore();
                return refused(kNotSet, outcome);
            }
        }
        return {};
    }

    platform::Status removeSchedule(const QString& root, const QString& dataSet) override
    {
        const QString id = scheduleId(root, dataSet);
        const QString timer = QDir(m_folder).filePath(id + QStringLiteral(".timer"));
        // The timer file alone decides whether there is a schedule.
        if (!QFile::exists(timer))
            return {};
        const CommandOutcome outcome = systemctl(
            {QStringLiteral("disable"), QStringLiteral("--now"), id + QStringLiteral(".timer")});
        // The files go only after the timer is off, so a refusal leaves the schedule complete.
        if (!succeeded(outcome))
            return refused(kNotRemoved, outcome);
        QFile::remove(timer);
        QFile::remove(QDir(m_folder).filePath(id + QStringLiteral(".service")));
        systemctl({QStringLiteral("daemon-reload")});
        return {};
    }

private:
    // Each call goes to the user's own instance, the one systemScheduler probes, never to the
    // system-wide one.
    CommandOutcome systemctl(QStringList arguments)
    {
        arguments.prepend(QStringLiteral("--user"));
        return m_run(m_systemctl, arguments, {});
    }

    QString m_folder;
    ScheduleProgram m_program;
    CommandRunner m_run;
    QString m_systemctl;
};

} // namespace

std::unique_ptr<Scheduler> systemdScheduler(const QString& unitFolder,
                                            const ScheduleProgram& program, CommandRunner runner,
                                            const QString& systemctl)
{
    return std::make_unique<SystemdScheduler>(unitFolder, program, std::move(runner), systemctl);
}

// An empty XDG_CONFIG_HOME counts as unset, which gives ~/.config/systemd/user.
QString systemdUserUnitFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("systemd/user"));
}

} // namespace tovo
