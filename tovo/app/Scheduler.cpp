/*
 * Lists, sets and removes timed transfers by running the command-line tool of the system's own
 * scheduler. Three classes implement the Scheduler interface: systemd user timers kept as unit
 * files, lines in the user's crontab, and Windows tasks made from XML. Each finds its entry by
 * scheduleId() of root and data set, so setting a data set again replaces its entry. Their
 * commands go through the CommandRunner they are given, and systemScheduler() picks the class that
 * suits the computer.
 */
#include "tovo/app/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace tovo {

namespace {

// The system's refusal, without its own words: they may name the user or the computer.
platform::Status refused(const char* what, const CommandOutcome& outcome)
{
    // A program that did not start has no exit code to show, so it gets a text of its own.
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

// Openings of the error texts; a colon and the reason are added to them.
const char* const kNotSet = "Urnika ni bilo mogoče nastaviti";
const char* const kNotRemoved = "Urnika ni bilo mogoče odstraniti";
const char* const kNotRead = "Urnikov ni bilo mogoče prebrati";

// The refusal of names the scheduler cannot carry; empty when it can.
std::optional<platform::Status> refusedNames(const TransferSchedule& schedule,
                                             const ScheduleProgram& program, bool taskScheduler)
{
    const QString problem = scheduleNamesProblem(schedule, program, taskScheduler);
    if (problem.isEmpty())
        return std::nullopt;
    return platform::Status::badValue(std::string(kNotSet) + ": " + problem.toStdString());
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile f(path);
    // No value is different from an empty file: setSchedule() uses it to choose between writing
    // back and removing.
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
    // write leaves the old file as it was.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

// A schedule is a pair of unit files in the folder, one .service and one .timer under the same id.
// The timer stands for the pair: schedules() reads it, and removeSchedule() looks for it.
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
        const QStringList timers =
            QDir(m_folder).entryList({QStringLiteral("tovo-prenos-*.timer")}, QDir::Files);
        for (const QString& name : timers) {
            const std::optional<QByteArray> text = readFile(QDir(m_folder).filePath(name));
            const TransferSchedule schedule =
                text ? scheduleFromSystemdTimer(QString::fromUtf8(*text)) : TransferSchedule{};
            // A timer that cannot be read, or that yields no valid time, is passed over and does
            // not fail the whole list.
            if (schedule.time.isValid())
                found.push_back(schedule);
        }
        return found;
    }

    platform::Status setSchedule(const TransferSchedule& schedule) override
    {
        if (std::optional<platform::Status> refused = refusedNames(schedule, m_program, false))
            return *refused;
        const QString id = scheduleId(schedule.root, schedule.dataSet);
        const QString service = QDir(m_folder).filePath(id + QStringLiteral(".service"));
        const QString timer = QDir(m_folder).filePath(id + QStringLiteral(".timer"));
        // Both old texts are read before anything is written, because restore() needs them.
        const std::optional<QByteArray> oldService = readFile(service);
        const std::optional<QByteArray> oldTimer = readFile(timer);
        // Brings back the state before the change: a file that was there is written back, a new
        // one is removed. The reload then makes systemd forget the units it may have read
        // meanwhile. The caller still returns the failure that led here.
        const auto restore = [&] {
            for (const auto& [path, old] :
                 {std::pair{service, oldService}, std::pair{timer, oldTimer}}) {
                if (old)
                    writeFile(path, *old);
                else
                    QFile::remove(path);
            }
            systemctl({QStringLiteral("daemon-reload")});
        };
        // The chain stops at the first failure, and restore() copes with neither, one or both
        // files having been written.
        if (!QDir().mkpath(m_folder) ||
            !writeFile(service, systemdServiceText(schedule, m_program).toUtf8()) ||
            !writeFile(timer, systemdTimerText(schedule).toUtf8())) {
            restore();
            return platform::Status::error(std::string(kNotSet) + ": datoteke urnika " +
                                           timer.toStdString() + " ni mogoče zapisati.");
        }
        // The order matters: daemon-reload makes systemd see the new files, enable registers the
        // timer for later starts, and restart puts the new time into force now, also for a timer
        // that is already running.
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("daemon-reload")},
              QStringList{QStringLiteral("enable"), id + QStringLiteral(".timer")},
              QStringList{QStringLiteral("restart"), id + QStringLiteral(".timer")}}) {
            const CommandOutcome outcome = systemctl(arguments);
            if (!succeeded(outcome)) {
                // A new timer is disabled while its file still exists, before restore() removes
                // it. A timer that was there before is not disabled, since its old text comes
                // back.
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
        // Nothing to remove counts as success, so a repeated call does no harm.
        if (!QFile::exists(timer))
            return {};
        // --now also stops the timer that is running. The files are removed only after systemctl
        // has agreed, so a refusal leaves them in place.
        const CommandOutcome outcome = systemctl(
            {QStringLiteral("disable"), QStringLiteral("--now"), id + QStringLiteral(".timer")});
        if (!succeeded(outcome))
            return refused(kNotRemoved, outcome);
        QFile::remove(timer);
        QFile::remove(QDir(m_folder).filePath(id + QStringLiteral(".service")));
        systemctl({QStringLiteral("daemon-reload")});
        return {};
    }

private:
    CommandOutcome systemctl(QStringList arguments)
    {
        // Sends every command to the user's own systemd manager, which is the one that reads the
        // user unit folder.
        arguments.prepend(QStringLiteral("--user"));
        return m_run(m_systemctl, arguments, {});
    }

    QString m_folder;
    ScheduleProgram m_program;
    CommandRunner m_run;
    QString m_systemctl;
};

// The crontab program hands out and takes in the table as a whole, so a change reads all lines,
// edits them in memory and writes them back. A schedule is one line, recognised by the mark with
// its id.
class CronScheduler final : public Scheduler
{
public:
    CronScheduler(ScheduleProgram program, CommandRunner runner, QString crontab)
        : m_program(std::move(program)), m_run(std::move(runner)), m_crontab(std::move(crontab))
    {
    }

    QString kind() const override { return QStringLiteral("crontab"); }
    // Cron starts a job at its minute and does not make up for a time when the computer was off.
    bool runsMissedLater() const override { return false; }

    platform::Result<std::vector<TransferSchedule>> schedules() override
    {
        const platform::Result<QStringList> lines = table(kNotRead);
        if (!lines)
            return lines.status();
        std::vector<TransferSchedule> found;
        for (const QString& line : *lines) {
            const TransferSchedule schedule = scheduleFromCronLine(line);
            if (schedule.time.isValid())
                found.push_back(schedule);
        }
        return found;
    }

    platform::Status setSchedule(const TransferSchedule& schedule) override
    {
        if (std::optional<platform::Status> refused = refusedNames(schedule, m_program, false))
            return *refused;
        return replace(kNotSet, schedule.root, schedule.dataSet, cronLine(schedule, m_program));
    }

    platform::Status removeSchedule(const QString& root, const QString& dataSet) override
    {
        // An empty new line makes replace() remove without adding.
        return replace(kNotRemoved, root, dataSet, QString());
    }

private:
    // The lines of the user's table. A table the user has not got yet is empty; any other
    // failure to read it stops the change, so that no line of the user's own is lost.
    platform::Result<QStringList> table(const char* what)
    {
        const CommandOutcome outcome = m_run(m_crontab, {QStringLiteral("-l")}, {});
        // crontab -l also ends with a failing exit code when there is no table, so its error text
        // has to tell that case from a real failure.
        if (outcome.started && outcome.exitCode != 0 && outcome.out.isEmpty() &&
            outcome.err.contains("no crontab for"))
            return QStringList();
        if (!succeeded(outcome))
            return refused(what, outcome);
        // Drops the empty piece after the last line feed, and blank lines with it; replace() adds
        // the closing line feed again.
        return QString::fromUtf8(outcome.out).split(u'\n', Qt::SkipEmptyParts);
    }

    platform::Status replace(const char* what, const QString& root, const QString& dataSet,
                             const QString& newLine)
    {
        platform::Result<QStringList> lines = table(what);
        if (!lines)
            return lines.status();
        // The blank after the id marks its end: "# a1 " is not found in "# a12 ". cronLine() has
        // to write the same mark, or old lines would stay beside the new one.
        const QString mark = QStringLiteral("# ") + scheduleId(root, dataSet) + u' ';
        QStringList kept;
        for (const QString& line : *lines)
            if (!line.contains(mark))
                kept << line;
        // Nothing was marked and nothing is to be added, so the table is not written at all.
        if (kept.size() == lines->size() && newLine.isEmpty())
            return {};
        if (!newLine.isEmpty())
            kept << newLine;
        // Cron expects the last line to end with a line feed; a table without lines is written as
        // no bytes, not as one blank line.
        const QByteArray text = kept.isEmpty() ? QByteArray() : (kept.join(u'\n') + u'\n').toUtf8();
        const CommandOutcome outcome = m_run(m_crontab, {QStringLiteral("-")}, text);
        if (!succeeded(outcome))
            return refused(what, outcome);
        return {};
    }

    ScheduleProgram m_program;
    CommandRunner m_run;
    QString m_crontab;
};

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
        if (!succeeded(list))
            return refused(kNotRead, list);
        std::vector<TransferSchedule> found;
        QStringList seen;
        for (const QString& line : QString::fromLocal8Bit(list.out).split(u'\n')) {
            // The name is the first CSV field: a line starting with "\tovo\tovo-prenos-a1", gives
            // the bare path without quotes. A task can be listed on several lines, and the check
            // against seen keeps it from being queried and returned twice.
            const QString name = line.section(u',', 0, 0).remove(u'"').trimmed();
            if (!name.startsWith(QStringLiteral("\\tovo\\tovo-prenos-")) || seen.contains(name))
                continue;
            seen << name;
            const CommandOutcome xml = m_run(
                m_schtasks,
                {QStringLiteral("/Query"), QStringLiteral("/TN"), name, QStringLiteral("/XML")},
                {});
            // One task that cannot be read is passed over like one without a valid time, and the
            // others are still returned.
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
        if (std::optional<platform::Status> refused = refusedNames(schedule, m_program, true))
            return *refused;
        const QString file = QDir(m_temp).filePath(scheduleId(schedule.root, schedule.dataSet) +
                                                   QStringLiteral(".xml"));
        const QString xml = windowsTaskXml(schedule, m_program, m_user);
        // The file is UTF-16 in little-endian order behind its byte order mark. Each code unit
        // takes two bytes, so 100 units make 2 + 100 * 2 = 202 bytes.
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
        // Removed before the outcome is looked at, so that a refusal does not leave it behind
        // either.
        QFile::remove(file);
        if (!succeeded(outcome))
            return refused(kNotSet, outcome);
        return {};
    }

    platform::Status removeSchedule(const QString& root, const QString& dataSet) override
    {
        const QString name = taskName(root, dataSet);
        // Asked first because /Delete fails on a task that does not exist, while here a missing
        // task counts as removed.
        const CommandOutcome exists =
            m_run(m_schtasks, {QStringLiteral("/Query"), QStringLiteral("/TN"), name}, {});
        if (!succeeded(exists))
            return {};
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
        return QStringLiteral("\\tovo\\") + scheduleId(root, dataSet);
    }

    QString m_temp;
    ScheduleProgram m_program;
    QString m_user;
    CommandRunner m_run;
    QString m_schtasks;
};

} // namespace

// The runner blocks until the command ends: up to 10 s for the start, 30 s for the run and 5 s
// more after a kill. Output is read only from a command that ended within its time.
CommandRunner processRunner()
{
    return [](const QString& program, const QStringList& arguments, const QByteArray& input) {
        CommandOutcome outcome;
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForStarted(10000))
            return outcome;
        outcome.started = true;
        p.write(input);
        // Closing the channel is the end of input; "crontab -" reads up to it and would otherwise
        // go on waiting.
        p.closeWriteChannel();
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return outcome;
        }
        // A crashed program has no exit code of its own; -1 makes succeeded() reject it.
        outcome.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        outcome.out = p.readAllStandardOutput();
        outcome.err = p.readAllStandardError();
        return outcome;
    };
}

// The class itself is local to this source, so callers elsewhere get it through this function and
// see only the Scheduler interface.
std::unique_ptr<Scheduler> systemdScheduler(const QString& unitFolder,
                                            const ScheduleProgram& program, CommandRunner runner,
                                            const QString& systemctl)
{
    return std::make_unique<SystemdScheduler>(unitFolder, program, std::move(runner), systemctl);
}

std::unique_ptr<Scheduler> cronScheduler(const ScheduleProgram& program, CommandRunner runner,
                                         const QString& crontab)
{
    return std::make_unique<CronScheduler>(program, std::move(runner), crontab);
}

std::unique_ptr<Scheduler> taskScheduler(const QString& tempFolder, const ScheduleProgram& program,
                                         const QString& user, CommandRunner runner,
                                         const QString& schtasks)
{
    return std::make_unique<TaskScheduler>(tempFolder, program, user, std::move(runner), schtasks);
}

QString systemdUserUnitFolder()
{
    // The XDG rule for the configuration folder: an unset or empty variable means .config in the
    // home folder, which gives ~/.config/systemd/user.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("systemd/user"));
}

std::unique_ptr<Scheduler> systemScheduler(const ScheduleProgram& program, CommandRunner runner)
{
#ifdef _WIN32
    // The account in Windows's DOMAIN\name form, which windowsTaskXml() receives.
    const QString user =
        qEnvironmentVariable("USERDOMAIN") + u'\\' + qEnvironmentVariable("USERNAME");
    return taskScheduler(QDir::tempPath(), program, user, std::move(runner));
#else
    // Asking for the environment needs an answer from the user's systemd manager, so a computer
    // that has systemctl but no such manager goes on to crontab. The runner is called here before
    // it is moved into a scheduler.
    if (succeeded(runner(QStringLiteral("systemctl"),
                         {QStringLiteral("--user"), QStringLiteral("show-environment")}, {})))
        return systemdScheduler(systemdUserUnitFolder(), program, std::move(runner));
    if (!QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        return cronScheduler(program, std::move(runner));
    // Null tells the caller that neither scheduler was found; the Windows branch does not return
    // it.
    return nullptr;
#endif
}

} // namespace tovo
