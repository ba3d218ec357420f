#pragma once
// The seam through which a scheduler runs the system's commands (systemctl, crontab,
// schtasks), so that tests hand them to stand-ins and never touch the machine's own crontab,
// systemd or Task Scheduler.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tovo {

struct CommandOutcome
{
    bool started = false; // false: the program could not be started (not installed)
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments`, `input` on its standard input, and waits for it.
using CommandRunner = std::function<CommandOutcome(
    const QString& program, const QStringList& arguments, const QByteArray& input)>;

// The real one: a process of its own, given 30 s.
CommandRunner processRunner();

} // namespace tovo
