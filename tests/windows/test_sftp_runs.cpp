// Whole runs of tovo.exe under Wine delivered over SFTP (Protocol=sftp) to OpenSSH's sshd on
// 127.0.0.1: the account service names the server, install.ini pins its host key. Delivered
// with the notification e-mail, also when the user's temporary folder has a path that is not
// ASCII (the SSH library opens the file of accepted keys by a narrow path); refused before
// the password when the pinned key is another one.

#include "support_installation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using servertest::readFile;
using wintest::mails;
using wintest::ProgramRun;
using wintest::runHere;
using wintest::WindowsInstallation;
using wintest::winPath;

class SftpInstallation : public WindowsInstallation
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowsInstallation::SetUp());
        const QString home = temp.filePath("sftp-home");
        serviceFolder = home + QStringLiteral("/prenosi/SERVIS1");
        ASSERT_TRUE(servertest::writeFile(serviceFolder + QStringLiteral("/SERVIS1.mail"),
                                          "racunovodja@servis.example\r\n"));
        const QString daemonFolder = temp.filePath("sshd");
        ASSERT_TRUE(QDir().mkpath(daemonFolder));
        QString error;
        sshd = servertest::startSshd(daemonFolder, home, {QStringLiteral("ed25519")}, &error);
        if (!sshd.server && error.contains(QLatin1String("needs root")))
            GTEST_SKIP() << error.toStdString();
        ASSERT_TRUE(sshd.server) << error.toStdString();
        setAccount(QStringLiteral("127.0.0.1;%1;%2;%3;prenosi")
                       .arg(sshd.user, sshd.password)
                       .arg(sshd.server->port())
                       .toUtf8());
        setInstall(QStringLiteral("Protocol"), QStringLiteral("sftp"));
        setInstall(QStringLiteral("SftpHostKey"), sshd.hostKeys.first());
    }

    // What the service folder on the SSH server holds besides its address file.
    QStringList stored() const
    {
        QStringList names = QDir(serviceFolder).entryList(QDir::Files, QDir::Name);
        names.removeOne(QStringLiteral("SERVIS1.mail"));
        return names;
    }

    // sshd's log, complete once it is stopped.
    QString sshdLog() const
    {
        sshd.server->stop();
        return sshd.server->errors();
    }

    QString serviceFolder;
    servertest::SshDaemon sshd;
};

// The paths by which the program opened a file named known_hosts, from Wine's trace of its
// file calls (backslashes unescaped, without a "\\?\" prefix); `err` keeps the rest.
QStringList knownHostsOpened(QString& err)
{
    static const QRegularExpression opened(
        QStringLiteral(R"(trace:file:CreateFileW L"((?:\\\\\\\\\?\\\\)?([^"]*known_hosts))\")"));
    QStringList paths;
    QStringList rest;
    for (const QString& line : err.split(u'\n')) {
        if (!line.contains(QLatin1String(":trace:"))) {
            rest << line;
            continue;
        }
        const QRegularExpressionMatch match = opened.match(line);
        if (match.hasMatch())
            paths << match.captured(2).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    err = rest.join(u'\n');
    return paths;
}

// Delivered over SFTP: exit 0, the local archive's bytes under its final name in the service
// folder and no part left, the notification e-mail (the address read from the server over
// SFTP), and the history record with the route and the server's key. The file of accepted
// keys goes into a folder of the user's temporary folder while its path is ASCII, else into
// the machine's (Wine's trace of the file calls shows where), and is gone after the run.
TEST_F(SftpInstallation, RunsAreDeliveredOverSftpWithThePinnedHostKey)
{
    const struct
    {
        const char* title;
        const char* tempName; // the user's temporary folder (TEMP, TMP), below the test's
        bool keysInUsersTemp; // else in the machine's C:\windows\temp
    } cases[] = {
        {"ASCII temporary folder", "Temp", true},
        {"temporary folder with Č", "Začasno Čšž", false},
    };
    const QString earlierArchives = temp.filePath("earlier");
    ASSERT_TRUE(QDir().mkpath(earlierArchives));
    const QString machineTemp = wine->driveC() + QStringLiteral("/windows/temp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The archive of an earlier run leaves the service folder, so that this run's is the one.
        for (const QString& earlier : stored())
            ASSERT_TRUE(QFile::rename(serviceFolder + u'/' + earlier,
                                      earlierArchives + u'/' + c.tempName + u' ' + earlier));
        const QString userTemp = temp.filePath(QString::fromUtf8(c.tempName));
        ASSERT_TRUE(QDir().mkpath(userTemp));
        // As a user profile sets them: Wine takes TEMP and TMP from the registry, not from
        // the environment it is started in.
        for (const char* name : {"TEMP", "TMP"}) {
            const ProgramRun set =
                wine->run(QStringLiteral("reg"), {"add", "HKCU\\Environment", "/v", name, "/t",
                                                  "REG_SZ", "/d", winPath(userTemp), "/f"});
            ASSERT_TRUE(set.succeeded()) << set.describe();
        }
        runEnvironment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all,trace+file"));
        const QStringList mailsBefore = mails(services.mailFolder);

        ProgramRun run = runTransfer();
        const QStringList keyFiles = knownHostsOpened(run.err);
        ASSERT_TRUE(run.succeeded()) << run.describe();

        const QStringList names = stored();
        ASSERT_EQ(names.size(), 1) << names.join(u' ').toStdString();
        EXPECT_FALSE(names.first().endsWith(QLatin1String(".part"), Qt::CaseInsensitive));
        const QStringList local = QDir(karven + QStringLiteral("/PRENOS"))
                                      .entryList({"*.zip", "*.ZIP"}, QDir::Files, QDir::Name);
        ASSERT_EQ(local.size(), 1) << local.join(u' ').toStdString();
        const QByteArray archive = readFile(karven + QStringLiteral("/PRENOS/") + local.first());
        ASSERT_FALSE(archive.isEmpty());
        EXPECT_TRUE(readFile(serviceFolder + u'/' + names.first()) == archive)
            << "the stored archive is not the local one";

        QStringList added = mails(services.mailFolder);
        for (const QString& before : mailsBefore)
            added.removeOne(before);
        EXPECT_EQ(added.size(), 1)
            << "notification e-mails of this run: " << added.join(u' ').toStdString();

        const QString record = history().value(history().size() - 1);
        for (const QString& field :
             {QStringLiteral("\"route\":\"sftp\""),
              QStringLiteral("\"hostKey\":\"%1\"").arg(sshd.fingerprints.first()),
              QStringLiteral("\"outcome\":\"delivered\""), QStringLiteral("\"exitCode\":0")})
            EXPECT_TRUE(record.contains(field))
                << "the history record lacks " << field.toStdString() << ": "
                << record.toStdString();

        // Every opening of the key file below the expected folder.
        const QString keyBase =
            (c.keysInUsersTemp ? winPath(userTemp) : QStringLiteral("C:\\windows\\temp")) +
            QStringLiteral("\\tovo-sftp-");
        ASSERT_FALSE(keyFiles.isEmpty()) << "Wine's trace shows no opening of known_hosts";
        for (const QString& path : keyFiles)
            EXPECT_TRUE(path.startsWith(keyBase, Qt::CaseInsensitive))
                << path.toStdString() << " is not below " << keyBase.toStdString();
        for (const QString& folder : {userTemp, machineTemp})
            EXPECT_TRUE(QDir(folder).entryList({"tovo-sftp-*"}, QDir::AllEntries).isEmpty())
                << "the folder of the accepted keys is left in " << folder.toStdString();
    }
    const QString log = sshdLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Accepted password for ") + sshd.user))
        << log.toStdString();
}

// SftpHostKey names another key than the server's: exit 1, the clerk reads the server's
// fingerprint and why nothing was sent, the service folder holds nothing new, and the
// server's log shows the connection but no password checked.
TEST_F(SftpInstallation, AChangedHostKeyIsRefusedBeforeThePassword)
{
    const QString other = temp.filePath("other-key");
    const ProgramRun keygen = runHere(QStringLiteral("/usr/bin/ssh-keygen"),
                                      {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", other});
    ASSERT_TRUE(keygen.succeeded()) << keygen.describe();
    setInstall(QStringLiteral("SftpHostKey"),
               QStringLiteral("127.0.0.1 ") +
                   QString::fromUtf8(readFile(other + QStringLiteral(".pub"))).trimmed());
    const QStringList mailsBefore = mails(services.mailFolder);

    const ProgramRun refused = runTransfer({QStringLiteral("--retry-wait"), QStringLiteral("0")});
    EXPECT_TRUE(refused.ended) << refused.describe();
    EXPECT_EQ(refused.exitCode, 1) << refused.describe();
    const QString reads = QStringLiteral("Strežnik SFTP se je izkazal s ključem %1, ki ga "
                                         "nastavitev SftpHostKey v datoteki install.ini ne "
                                         "navaja, zato geslo ni bilo poslano.")
                              .arg(sshd.fingerprints.first());
    EXPECT_TRUE((refused.out + refused.err).contains(reads)) << refused.describe();
    EXPECT_TRUE(stored().isEmpty()) << stored().join(u' ').toStdString();
    EXPECT_EQ(mails(services.mailFolder), mailsBefore) << "a notification of a refused run";
    const QString record = history().value(history().size() - 1);
    // The key the server showed is kept for whoever checks the installation's keys.
    for (const QString& field :
         {QStringLiteral("\"route\":\"sftp\""),
          QStringLiteral("\"hostKey\":\"%1\"").arg(sshd.fingerprints.first())})
        EXPECT_TRUE(record.contains(field))
            << "the history record lacks " << field.toStdString() << ": " << record.toStdString();
    EXPECT_FALSE(record.contains(QLatin1String("\"outcome\":\"delivered\"")))
        << record.toStdString();

    const QString log = sshdLog();
    EXPECT_TRUE(log.contains(QLatin1String("Connection from 127.0.0.1"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("password for"))) << log.toStdString();
}

} // namespace
