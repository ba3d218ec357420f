// The upload over SFTP through the run's delivery, against Debian's OpenSSH sshd on 127.0.0.1:
// the account downloaded from the account service, the archive stored under its temporary
// name, confirmed by its size, put under the final name (an older archive there replaced),
// and every way a clerk can meet that fails, with what the clerk reads and what the server
// then holds. One table of cases.

#include "ftp_upload_fixture.h"

#include "tovo/delivery/FtpUpload.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace uploadtest;

enum class Way
{
    Direct,
    HttpProxy,  // tinyproxy: an HTTP CONNECT tunnel
    SocksProxy, // microsocks: SOCKS5
};

enum class Key
{
    Named,   // SftpHostKey names the server's key
    Changed, // SftpHostKey names a key the server no longer has
    None,    // no SftpHostKey
};

struct SftpCase
{
    const char* name;
    QStringList serverKeys = {"ed25519"};
    Key key = Key::Named;
    Way way = Way::Direct;
    bool olderArchive = false; // an older archive lies under the final name
    bool wrongPassword = false;
    bool closedPort = false;
    bool lineCut = false; // the first connection breaks a third into the archive
    // What the clerk reads: a progress line (delivered), or the error of the run's report.
    QString reads;
    bool delivered = false;
    bool passwordChecked = true; // the server's log shows that the password was checked
};

class SftpUpload : public FtpUploadTest, public testing::WithParamInterface<SftpCase>
{
};

TEST_P(SftpUpload, Case)
{
    const SftpCase& c = GetParam();
    QString error;
    QDir().mkpath(dir.filePath("home/" + kService));
    QDir().mkpath(dir.filePath("sshd"));
    servertest::SshDaemon sshd =
        servertest::startSshd(dir.filePath("sshd"), dir.filePath("home"), c.serverKeys, &error);
    if (!sshd.server && error.contains(QStringLiteral("needs root")))
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(sshd.server) << error.toStdString();
    const QString finalOnServer = dir.filePath("home/" + kService + "/" + kRemote);
    if (c.olderArchive) {
        ASSERT_TRUE(writeFile(finalOnServer, "an older archive"));
    }
    std::unique_ptr<TestServer> line;
    if (c.lineCut) {
        line = TestServer::start("cut_line.py",
                                 {"--to", QString::number(sshd.server->port()), "--cut-after",
                                  "100000", "--log", dir.filePath("line.log")},
                                 &error);
        ASSERT_TRUE(line) << error.toStdString();
    }
    const int port = c.closedPort ? servertest::freePort()
                     : line       ? line->port()
                                  : sshd.server->port();
    // The account service names the server as it does for FTP.
    startAccountService(QStringLiteral("127.0.0.1;%1;%2;%3;")
                            .arg(sshd.user, c.wrongPassword ? "napačno" : sshd.password)
                            .arg(port));

    std::map<std::string, std::string> more{{"Protocol", "sftp"}};
    if (c.key == Key::Named) {
        more["SftpHostKey"] = sshd.hostKeys.join(u';').toStdString();
    } else if (c.key == Key::Changed) {
        const QString other = dir.filePath("other");
        QProcess keygen;
        keygen.start("/usr/bin/ssh-keygen",
                     {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", other});
        keygen.waitForFinished(-1);
        more["SftpHostKey"] =
            "127.0.0.1 " + QString::fromUtf8(readFile(other + ".pub")).trimmed().toStdString();
    }
    servertest::ProxyDaemon proxy;
    if (c.way == Way::HttpProxy)
        proxy = servertest::startTinyproxy(dir.filePath("proxy"), {}, &error);
    else if (c.way == Way::SocksProxy)
        proxy = servertest::startMicrosocks({}, {}, &error);
    if (c.way != Way::Direct) {
        ASSERT_TRUE(proxy.server) << error.toStdString();
    }

    const tovo::InstallSettings settings = install("try", more);
    tovo::TransferSession session(settings);
    tovo::DeliveryOptions options;
    options.ftpLimits = limits;
    options.retry.policy = retry;
    options.retry.wait = [this](double seconds) { waits << seconds; };
    if (c.way != Way::Direct) {
        options.proxy.mode = tovo::ProxyMode::Url;
        options.proxy.url = proxy.url;
    }
    tovo::TransferDelivery delivery(op, session, options, false, QString());
    const tovo::UploadOutcome outcome =
        delivery.upload(tovo::scrambleBytes(kService.toUtf8(), kKey), archive, kRemote, QString());

    const QString fingerprint = sshd.fingerprints.value(0);
    const QString reads = QString(c.reads).replace(QStringLiteral("%fingerprint"), fingerprint);
    EXPECT_EQ(outcome.confirmed, c.delivered) << op.everything().toStdString();
    if (c.delivered) {
        EXPECT_TRUE(outcome.error.ok());
        EXPECT_TRUE(op.lines.contains(reads)) << op.everything().toStdString();
        EXPECT_EQ(readFile(finalOnServer), readFile(archive));
        EXPECT_EQ(outcome.hostKeyFingerprint, fingerprint);
    } else {
        EXPECT_FALSE(outcome.error.ok());
        EXPECT_TRUE(QString::fromStdString(outcome.error.message()).contains(reads))
            << outcome.error.message();
        EXPECT_EQ(readFile(finalOnServer), c.olderArchive ? "an older archive" : QByteArray());
    }
    EXPECT_FALSE(QFile::exists(finalOnServer + ".part"));
    // Through the HTTP proxy the SSH connection is a tunnel to the server's port.
    if (c.way == Way::HttpProxy) {
        EXPECT_TRUE(readFile(dir.filePath("proxy/tinyproxy.log"))
                        .contains("CONNECT 127.0.0.1:" + QByteArray::number(port)))
            << readFile(dir.filePath("proxy/tinyproxy.log")).constData();
    }
    sshd.server->stop();
    const QString log = sshd.server->errors();
    EXPECT_EQ(log.contains("password for"), c.passwordChecked) << log.toStdString();
    if (c.lineCut) {
        // The second connection carried only the rest of the archive (which does not shrink:
        // its bytes are random), not the whole of it once more.
        EXPECT_EQ(outcome.tries, 2);
        // The line notes a connection once both ends have closed it: waited for, not guessed.
        QStringList carried;
        qint64 second = -1;
        for (const QDeadlineTimer deadline(20000); second < 0 && !deadline.hasExpired();) {
            carried = QString::fromUtf8(readFile(dir.filePath("line.log")))
                          .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& entry : carried)
                if (entry.startsWith(QStringLiteral("2 ")))
                    second = entry.mid(2).toLongLong();
            if (second < 0)
                QThread::msleep(20);
        }
        line->stop();
        EXPECT_GT(second, 0) << carried.join(u'|').toStdString();
        EXPECT_LT(second, QFileInfo(archive).size() - 50000) << carried.join(u'|').toStdString();
    }
}

const QString kConfirmed =
    QStringLiteral("Arhiv je na strežniku, preverjeno z imenom in velikostjo v seznamu.");

INSTANTIATE_TEST_SUITE_P(
    Cases, SftpUpload,
    testing::Values(
        SftpCase{.name = "delivered", .reads = kConfirmed, .delivered = true},
        SftpCase{.name = "olderArchiveReplaced",
                 .olderArchive = true,
                 .reads = kConfirmed,
                 .delivered = true},
        SftpCase{.name = "ed25519BesideEcdsa",
                 .serverKeys = {"ed25519", "ecdsa"},
                 .reads = kConfirmed,
                 .delivered = true},
        SftpCase{.name = "throughHttpProxy",
                 .way = Way::HttpProxy,
                 .reads = kConfirmed,
                 .delivered = true},
        SftpCase{.name = "throughSocksProxy",
                 .way = Way::SocksProxy,
                 .reads = kConfirmed,
                 .delivered = true},
        SftpCase{
            .name = "lineCutAndContinued", .lineCut = true, .reads = kConfirmed, .delivered = true},
        SftpCase{.name = "changedHostKey",
                 .key = Key::Changed,
                 .olderArchive = true,
                 .reads = "Strežnik SFTP se je izkazal s ključem %fingerprint, ki ga nastavitev "
                          "SftpHostKey v datoteki install.ini ne navaja, zato geslo ni bilo "
                          "poslano.",
                 .passwordChecked = false},
        SftpCase{.name = "noHostKey",
                 .key = Key::None,
                 .reads = "Za prenos SFTP v datoteki install.ini ni ključa strežnika "
                          "(SftpHostKey).",
                 .passwordChecked = false},
        SftpCase{.name = "wrongPassword",
                 .wrongPassword = true,
                 .reads = "Prijava na strežnik SFTP ni uspela. Strežnik je zavrnil prijavo "
                          "(uporabniško ime ali geslo)."},
        SftpCase{.name = "closedPort",
                 .closedPort = true,
                 .reads = "Strežnika SFTP ni bilo mogoče doseči. Povezave s strežnikom ni mogoče "
                          "vzpostaviti.",
                 .passwordChecked = false},
        SftpCase{.name = "rsaOnlyServer",
                 .serverKeys = {"rsa"},
                 .reads = "Vrsta ključa strežnika SFTP ni podprta (strežnik ponuja le ključ RSA "
                          "s SHA-1). Servis mora na strežniku dodati ključ ed25519 ali ECDSA.",
                 .passwordChecked = false}),
    [](const testing::TestParamInfo<SftpCase>& info) { return std::string(info.param.name); });

} // namespace
