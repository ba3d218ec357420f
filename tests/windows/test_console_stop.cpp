// `tovo.com --run` stopped by Ctrl+C on its console under Wine while the archive goes to a
// slow FTP server: tovo.exe, which joined the console, stops at its next safe point and
// cleans up, and tovo.com waits for it and answers with its exit code 8.

#include "files_under.h"
#include "support_installation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using wintest::fileLines;
using wintest::kProgramLimitSeconds;
using wintest::windowsBuild;
using wintest::WindowsInstallation;
using wintest::winPath;

using testsupport::filesEndingWith;

class ConsoleStop : public WindowsInstallation
{
protected:
    // A line of 2000 bytes a second: the archive takes minutes, the stop comes long before.
    ConsoleStop() { ftpOptions = {QStringLiteral("--read-limit"), QStringLiteral("2000")}; }
};

TEST_F(ConsoleStop, CtrlCDuringTheUploadEndsTovoComWithEightAndLeavesNothing)
{
    QProcess run;
    QProcessEnvironment environment = wine->environment();
    environment.insert(QStringLiteral("VERANT"), winPath(karven));
    run.setProcessEnvironment(environment);
    // tovo.com on a console, as the command prompt has one (a program started from Linux has
    // none under Wine), which gets Ctrl+C once the press file exists.
    const QString press = temp.filePath("press-ctrl-c");
    run.start(QStringLiteral(TOVO_WINE),
              {windowsBuild() + QStringLiteral("/tests/platform/console_ctrl.exe"), winPath(press),
               winPath(program + QStringLiteral("/tovo.com")), QStringLiteral("--run"),
               QStringLiteral("--data-set"), dataSet, QStringLiteral("--end-date"),
               QStringLiteral("31.12.2025")});
    ASSERT_TRUE(run.waitForStarted(60000));
    run.closeWriteChannel();

    // The condition itself: the server holds some bytes of the temporary file.
    auto partArrived = [&] {
        const QStringList parts = filesEndingWith(services.serviceFolder, {".part"});
        return !parts.isEmpty() && QFileInfo(parts.first()).size() > 0;
    };
    const QDeadlineTimer patience(kProgramLimitSeconds * 1000);
    while (!partArrived() && run.state() == QProcess::Running && !patience.hasExpired())
        run.waitForReadyRead(50);
    ASSERT_TRUE(partArrived()) << run.readAllStandardOutput().toStdString()
                               << run.readAllStandardError().toStdString();
    ASSERT_EQ(run.state(), QProcess::Running);

    ASSERT_TRUE(servertest::writeFile(press, "Ctrl+C"));

    const bool ended = run.waitForFinished(kProgramLimitSeconds * 1000);
    if (!ended) {
        run.kill();
        run.waitForFinished(60000);
    }
    const QString out = QString::fromUtf8(run.readAllStandardOutput()).remove(u'\r');
    const QString err = QString::fromUtf8(run.readAllStandardError()).remove(u'\r');
    ASSERT_TRUE(ended) << "tovo.com --run went on after Ctrl+C\n"
                       << out.toStdString() << err.toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 8) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Prenos podatkov je prekinjen."))) << out.toStdString();

    // Nothing of the run on the server, no work copy, no archive.
    EXPECT_TRUE(filesEndingWith(services.serviceFolder, {".part", ".zip"}).isEmpty())
        << QDir(services.serviceFolder).entryList(QDir::Files).join(u' ').toStdString();
    EXPECT_TRUE(QDir(program + QStringLiteral("/TEMP"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty())
        << "the run left its work copies";
    EXPECT_TRUE(filesEndingWith(temp.path(), {".zip"}).isEmpty())
        << filesEndingWith(temp.path(), {".zip"}).join(u' ').toStdString();
    const QString commands = fileLines(services.ftpCommandLog).join(u'\n');
    EXPECT_TRUE(commands.contains(QRegularExpression(QStringLiteral("^DELE [^\\n]*\\.part$"),
                                                     QRegularExpression::MultilineOption)))
        << commands.toStdString();
    EXPECT_FALSE(commands.contains(QLatin1String("RNFR"))) << commands.toStdString();

    // The history says the person stopped the run.
    const QJsonObject last =
        QJsonDocument::fromJson(history().value(history().size() - 1).toUtf8()).object();
    EXPECT_EQ(last[QLatin1String("outcome")].toString(), QLatin1String("cancelled"));
    EXPECT_EQ(last[QLatin1String("exitCode")].toInt(), 8);
}

} // namespace
