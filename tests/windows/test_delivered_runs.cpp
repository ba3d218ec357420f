// Whole runs of tovo.exe under Wine on a generated installation, delivered to the local
// servers: the account from the HTTPS account service, addressed as 127.0.0.1 and verified
// through the installation's CaBundle (or the Windows store), the archive by FTP over TLS,
// the notification e-mail over STARTTLS; and VrnMail.exe handing a request to a test mail
// client.

#include "support_installation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using servertest::readFile;
using servertest::TestCertificates;
using wintest::fileLines;
using wintest::kArchivePassword;
using wintest::linuxProgram;
using wintest::mails;
using wintest::ProgramRun;
using wintest::runHere;
using wintest::windowsBuild;
using wintest::WindowsInstallation;
using wintest::WindowsTest;
using wintest::winPath;

// The first line of `lines` that matches `pattern`, or -1.
qsizetype firstMatch(const QStringList& lines, const char* pattern)
{
    const QRegularExpression expression(QString::fromLatin1(pattern));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (expression.match(lines[i]).hasMatch())
            return i;
    }
    return -1;
}

TEST_F(WindowsInstallation, ListsTheDataSetsAsTheLinuxProgramDoes)
{
    const ProgramRun windows = runProgram(QStringLiteral("tovo.exe"), {"--list-data-sets"});
    ASSERT_TRUE(windows.succeeded()) << windows.describe();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VERANT"), karven);
    const ProgramRun linux =
        runHere(linuxProgram("tovo"), {QStringLiteral("--list-data-sets")}, {}, environment);
    ASSERT_TRUE(linux.succeeded()) << linux.describe();
    EXPECT_EQ(windows.out, linux.out);
    EXPECT_TRUE(windows.out.contains(dataSet)) << windows.describe();
}

// For each FtpTls that uses TLS, and once with ArchiveEncryption=aes256: one archive more on
// the server, whole and readable with the password only; the FTP login and every transfer
// under TLS (the server only offers it); the notification e-mail; the history record with
// the stored archive's digest and cipher.
TEST_F(WindowsInstallation, RunsAreDeliveredByFtpOverTlsWithTheNotificationEmail)
{
    // Every service by its address, which its certificate names as an IP address only.
    ASSERT_TRUE(services.accountUrl().startsWith(QLatin1String("https://127.0.0.1:")));
    const ProgramRun names =
        runHere(QStringLiteral("openssl"), {"x509", "-in", TestCertificates::get().serverCert,
                                            "-noout", "-ext", "subjectAltName"});
    ASSERT_TRUE(names.out.contains(QLatin1String("IP Address:127.0.0.1"))) << names.describe();

    struct Case
    {
        const char* ftpTls;
        const char* cipher;
    };
    const Case cases[] = {
        {"require", "traditional"}, {"try", "traditional"}, {"require", "aes256"}};
    const QString stored = temp.filePath("stored");
    ASSERT_TRUE(QDir().mkpath(stored));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("FtpTls=") + c.ftpTls + ", ArchiveEncryption=" + c.cipher);
        setInstall(QStringLiteral("FtpTls"), QString::fromLatin1(c.ftpTls));
        setInstall(QStringLiteral("ArchiveEncryption"), QString::fromLatin1(c.cipher));
        // The archive of an earlier run leaves the service folder, so that this run's is the one.
        for (const QString& earlier : storedArchives())
            ASSERT_TRUE(QFile::rename(earlier, stored + u'/' + QFileInfo(earlier).fileName() +
                                                   u'.' + QString::fromLatin1(c.ftpTls) +
                                                   QString::fromLatin1(c.cipher)));
        const qsizetype commandsBefore = fileLines(services.ftpCommandLog).size();
        const QStringList mailsBefore = mails(services.mailFolder);

        const ProgramRun run = runTransfer();
        ASSERT_TRUE(run.succeeded()) << run.describe();

        const QStringList archives = storedArchives();
        ASSERT_EQ(archives.size(), 1) << archives.join(u' ').toStdString();
        const QString archive = archives.first();
        int entries = 0;
        if (QLatin1String(c.cipher) == QLatin1String("aes256")) {
            // Info-ZIP's unzip 6.0 reads no AES: 7-Zip tests it, and refuses it without the
            // password.
            const ProgramRun tested = runHere(
                QStringLiteral("7z"),
                {"t", QStringLiteral("-p") + QString::fromLatin1(kArchivePassword), archive});
            ASSERT_TRUE(tested.succeeded()) << tested.describe();
            EXPECT_GE(firstMatch(tested.out.split(u'\n'), "^Everything is Ok"), 0)
                << tested.describe();
            const ProgramRun listed =
                runHere(QStringLiteral("7z"),
                        {"l", "-slt", QStringLiteral("-p") + QString::fromLatin1(kArchivePassword),
                         archive});
            const QStringList lines = listed.out.split(u'\n');
            entries = static_cast<int>(
                lines.filter(QRegularExpression(QStringLiteral("^Method = AES-256 "))).size());
            EXPECT_EQ(entries,
                      lines.filter(QRegularExpression(QStringLiteral("^Path = .*\\.dbf$"))).size())
                << "not every entry of the stored archive is AES-256: " << listed.describe();
            const ProgramRun wrong =
                runHere(QStringLiteral("7z"), {"t", "-pnot-the-password", archive});
            EXPECT_FALSE(wrong.succeeded()) << "7z t passed the AES archive without its password";
        } else {
            const ProgramRun tested =
                runHere(QStringLiteral("unzip"),
                        {"-t", "-P", QString::fromLatin1(kArchivePassword), archive});
            ASSERT_TRUE(tested.succeeded()) << tested.describe();
            entries = static_cast<int>(
                tested.out.split(u'\n')
                    .filter(QRegularExpression(QStringLiteral("^ *testing: .*OK$")))
                    .size());
        }
        EXPECT_GE(entries, 5) << "entries in the stored archive";

        // TLS before the login, and on the data connections: PROT P before the first transfer.
        const QStringList commands = fileLines(services.ftpCommandLog).mid(commandsBefore);
        const qsizetype auth = firstMatch(commands, "^AUTH (TLS|SSL)");
        const qsizetype pass = firstMatch(commands, "^PASS ");
        const qsizetype prot = firstMatch(commands, "^PROT P");
        const qsizetype data = firstMatch(commands, "^(STOR|APPE|MLSD|LIST|NLST|RETR)");
        EXPECT_TRUE(auth >= 0 && pass > auth && prot >= 0 && data > prot)
            << "the FTP session was not under TLS:\n"
            << commands.join(u'\n').toStdString();

        // The notification e-mail went out over STARTTLS after the upload: one message more.
        QStringList added = mails(services.mailFolder);
        for (const QString& before : mailsBefore)
            added.removeOne(before);
        ASSERT_EQ(added.size(), 1)
            << "notification e-mails of this run: " << added.join(u' ').toStdString();
        const ProgramRun mail = runHere(QStringLiteral("/usr/bin/python3"),
                                        {servertest::serversDir() + QStringLiteral("/read_mail.py"),
                                         "--text", services.mailFolder + u'/' + added.first()});
        ASSERT_TRUE(mail.succeeded()) << mail.describe();
        EXPECT_GE(firstMatch(mail.out.split(u'\n'),
                             "^Subject: Podatki stranke .*, izdani do 31\\.12\\.2025$"),
                  0)
            << "the notification e-mail is not the run's: " << mail.out.toStdString();

        // The run is in the data set's transfer history, with the digest of what the server
        // holds.
        const ProgramRun digest = runHere(QStringLiteral("sha256sum"), {archive});
        ASSERT_TRUE(digest.succeeded()) << digest.describe();
        const QString record = history().value(history().size() - 1);
        for (const QString& field :
             {QStringLiteral("\"route\":\"ftp\""), QStringLiteral("\"outcome\":\"delivered\""),
              QStringLiteral("\"exitCode\":0"),
              QStringLiteral("\"sha256\":\"%1\"").arg(digest.out.section(u' ', 0, 0)),
              QStringLiteral("\"encryption\":\"%1\"").arg(QLatin1String(c.cipher))})
            EXPECT_TRUE(record.contains(field))
                << "the history record lacks " << field.toStdString() << ": "
                << record.toStdString();
    }
}

// With a bundle of another authority the run refuses the services; once the services'
// authority is in the Windows store, that bundle does not keep the store's authorities from
// counting.
TEST_F(WindowsInstallation, CaBundleAddsToTheAuthoritiesOfTheWindowsStore)
{
    setInstall(QStringLiteral("CaBundle"), winPath(TestCertificates::get().otherCaCert));
    const qsizetype recordsBefore = history().size();
    const qsizetype requestsBefore = fileLines(services.webRequestLog).size();

    const ProgramRun refused = runTransfer({QStringLiteral("--retries"), QStringLiteral("1")});
    EXPECT_TRUE(refused.ended) << refused.describe();
    EXPECT_NE(refused.exitCode, 0) << "delivered to a server that no trusted authority vouches for";
    // Refused in the handshake: the account service never got the request.
    EXPECT_EQ(fileLines(services.webRequestLog).size(), requestsBefore)
        << "the account service was asked over a connection that should have been refused";
    EXPECT_FALSE(
        history().value(history().size() - 1).contains(QLatin1String("\"outcome\":\"delivered\"")))
        << "the refused run is recorded as delivered";
    // The clerk is told that the certificate, not the line, stopped the run.
    EXPECT_TRUE(refused.out.contains(QStringLiteral("Potrdila strežnika ni mogoče preveriti.")))
        << refused.describe();

    const ProgramRun trusted =
        wine->run(windowsBuild() + QStringLiteral("/tests/platform/trust_root.exe"),
                  {winPath(TestCertificates::get().caCert)});
    ASSERT_TRUE(trusted.succeeded()) << trusted.describe();
    const ProgramRun delivered = runTransfer();
    ASSERT_TRUE(delivered.succeeded()) << delivered.describe();
    EXPECT_EQ(history().size(), recordsBefore + 2);
    EXPECT_TRUE(
        history().value(history().size() - 1).contains(QLatin1String("\"outcome\":\"delivered\"")))
        << "the run with the store's authority was not delivered";
}

// VrnMail.exe with a request file as the transfer program writes it (the installation's
// 8-bit code page), handing over to the test MAPI32.DLL: the subject, recipient and
// attachment handed over, the request file removed, no VrnMail.err.
TEST_F(WindowsTest, VrnMailHandsTheRequestToTheMailClient)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString program = temp.filePath("program");
    ASSERT_TRUE(wintest::copyPackage(program));
    const QString system32 = wine->driveC() + QStringLiteral("/windows/system32/MAPI32.DLL");
    QFile::remove(system32);
    ASSERT_TRUE(QFile::copy(
        windowsBuild() + QStringLiteral("/tests/platform/mapi_mail_client/MAPI32.DLL"), system32));
    const QString attachment = temp.filePath("FIRMA24.P.zip");
    ASSERT_TRUE(servertest::writeFile(attachment, "PK archive of the test"));
    const QString request = temp.filePath("request.ini");
    const QString text = QStringLiteral("[setup]\r\nprejemnik=servis@example.invalid\r\n"
                                        "predmet=Podatki od FIRMA24.P (čšž)\r\n"
                                        "Sporocilo=Lep pozdrav\r\nsteviloprilog=1\r\npriloga1=") +
                         winPath(attachment) + QStringLiteral("\r\n");
    {
        QProcess iconv;
        iconv.start(QStringLiteral("iconv"), {"-f", "UTF-8", "-t", "CP1250", "-o", request});
        ASSERT_TRUE(iconv.waitForStarted());
        iconv.write(text.toUtf8());
        iconv.closeWriteChannel();
        ASSERT_TRUE(iconv.waitForFinished() && iconv.exitCode() == 0);
    }
    const QString record = temp.filePath("mapi-record.txt");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TOVO_MAPI_RECORD"), winPath(record));
    const ProgramRun handed =
        wine->run(program + QStringLiteral("/VrnMail.exe"), {winPath(request)}, environment);
    QFile::remove(system32);
    ASSERT_TRUE(handed.succeeded()) << handed.describe();
    ASSERT_TRUE(QFile::exists(record)) << "VrnMail.exe did not call MAPISendMail";
    const ProgramRun decoded =
        runHere(QStringLiteral("iconv"), {"-f", "CP1250", "-t", "UTF-8", record});
    ASSERT_TRUE(decoded.succeeded()) << decoded.describe();
    const QStringList given = decoded.out.split(u'\n');
    for (const QString& expected :
         {QStringLiteral("subject=Podatki od FIRMA24.P (čšž)"),
          QStringLiteral("recipientAddress=SMTP:servis@example.invalid"),
          QStringLiteral("filePath=") + winPath(attachment), QStringLiteral("answer=0")})
        EXPECT_TRUE(given.contains(expected))
            << "the mail client was not given: " << expected.toStdString() << "\n"
            << decoded.out.toStdString();
    EXPECT_FALSE(QFile::exists(request)) << "VrnMail.exe left the request file after a hand-over";
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("/VrnMail.err")))
        << "VrnMail.exe wrote VrnMail.err: "
        << readFile(program + QStringLiteral("/VrnMail.err")).toStdString();
}

} // namespace
