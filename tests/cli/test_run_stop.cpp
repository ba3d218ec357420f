// `tovo --run` stopped by SIGTERM while its archive goes to a slow FTP server: it ends with
// its own exit code, leaves nothing of the run behind (work copies, archive, the server's
// temporary file) and records the run as cancelled.

#include "command_fixture.h"
#include "files_under.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>

using namespace headlesstest;

namespace {

using testsupport::filesEndingWith;

TEST_F(HeadlessRun, SigtermDuringTheUploadEndsWithEightAndLeavesNothing)
{
    // A line of 2000 bytes a second: the archive takes minutes, the stop comes long before.
    const DeliveryServers servers = startDeliveryServers({}, {"--read-limit", "2000"});
    ASSERT_TRUE(servers.ftp && servers.web);
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                                   tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");
    const QString service = servers.ftpRoot + "/prenosi/SERVIS1";

    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program + "tovo", {"--run", "--data-set", "FIRMA24.P"});
    ASSERT_TRUE(p.waitForStarted());

    // The condition itself: the server holds some bytes of the temporary file.
    QElapsedTimer patience;
    patience.start();
    auto partArrived = [&] {
        const QStringList parts = filesEndingWith(service, {".part"});
        return !parts.isEmpty() && QFileInfo(parts.first()).size() > 0;
    };
    while (!partArrived() && p.state() == QProcess::Running && patience.elapsed() < 240000)
        p.waitForReadyRead(50);
    ASSERT_TRUE(partArrived()) << p.readAllStandardError().toStdString();
    ASSERT_EQ(p.state(), QProcess::Running);

    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGTERM), 0);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 8) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("Prenos podatkov je prekinjen.")) << out.toStdString();

    // Nothing on the server, no work copy, no archive.
    EXPECT_TRUE(QDir(service).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(program + "TEMP").entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(filesEndingWith(tmp.path(), {".zip"}).isEmpty())
        << filesEndingWith(tmp.path(), {".zip"}).join(' ').toStdString();
    const QString log = QString::fromUtf8(servertest::readFile(tmp.path() + "/ftp.log"));
    EXPECT_TRUE(log.contains(QRegularExpression("DELE [^\\n]*\\.part\\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains("RNFR")) << log.toStdString();

    // The history says the person stopped the run.
    QFile history(root + "FIRMA24.P/ZGODOVINA.JSONL");
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = history.readAll().trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(last["outcome"].toString(), "cancelled");
    EXPECT_EQ(last["exitCode"].toInt(), 8);
}

} // namespace
