/*
 * Runs one command through QProcess, blocking the caller until it ends or its time is up.
 */
#include "tovo/schedule/CommandRunner.h"

#include <QProcess>

namespace tovo {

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
        // Sends end of file, without which a command reading its whole input would wait until the
        // timeout.
        p.closeWriteChannel();
        // After a timeout `started` is true, but exitCode stays -1.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return outcome;
        }
        outcome.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        outcome.out = p.readAllStandardOutput();
        outcome.err = p.readAllStandardError();
        return outcome;
    };
}

} // namespace tovo
