#pragma once
// `tovo --run` and the other commands without a window as a scheduled transfer starts them:
// the built program, copied into a program folder of its own with an install.ini, on an
// installation made by karven-sample; the delivery servers on 127.0.0.1 when a test needs
// them.

#include "tests/support/support_servers.h"
#include "tovo/core/UnscrambleText.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace headlesstest {

inline const QString kPassword = QStringLiteral("Geslo-arhiv-2024!");
inline const tovo::ScrambleKey kKey{4660, 52845, 22719};
// A data set's TOVO.INI [Setup] lines: a whole copy handed to the mail helper, which
// delivers, or a whole copy that goes nowhere, which fails the run.
inline const QByteArray kDelivers = "Kopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n";
inline const QByteArray kDeliversNothing = "Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n";

inline void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// A dBase III table with a memo field (RACNDATU, RACNOPIS), two documents of 2024, and its
// memo file: its filtered copy brings the memo file into the work folder, and the archive
// carries it with the table.
inline void writeMemoTable(const QString& folder)
{
    auto field = [](const char* name, char type, int length) {
        QByteArray f(32, '\0');
        f.replace(0, int(qstrlen(name)), name);
        f[11] = type;
        f[16] = char(length);
        return f;
    };
    QByteArray table(32, '\0');
    table[0] = char(0x83);
    table[1] = char(124);
    table[2] = 1;
    table[3] = 1;
    table[4] = 2;   // records
    table[8] = 97;  // header length: 32 + 2 * 32 + 1
    table[10] = 19; // record length: 1 + 8 + 10
    table += field("RACNDATU", 'D', 8) + field("RACNOPIS", 'M', 10) + "\r";
    table += " 20240115          ";
    table += " 20240220          ";
    table += "\x1A";
    writeText(folder + "/RACN.DBF", table);
    QByteArray memo(512, '\0');
    memo[0] = 1; // the next free block
    writeText(folder + "/RACN.DBT", memo);
}

struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

class HeadlessRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        program = tmp.path() + "/PROGRAM/";
        root = tmp.path() + "/KARVEN/";
        QDir().mkpath(program);
        ASSERT_TRUE(QFile::copy(TOVO_BINARY_DIR "/tovo/tovo", program + "tovo"));
        QFile::setPermissions(program + "tovo",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeInstall();

        QProcess gen;
        gen.start(TOVO_BINARY_DIR "/tools/karven-sample/karven-sample",
                  {root, "--data-sets", "2", "--records", "300"});
        ASSERT_TRUE(gen.waitForFinished(120000));
        ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();

        // A mail client that only notes what it was given.
        bin = tmp.path() + "/bin/";
        writeText(bin + "xdg-email", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/mail.txt\"\n");
        QFile::setPermissions(bin + "xdg-email",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // install.ini without any service; startDeliveryServers adds theirs.
    void writeInstall()
    {
        writeText(program + "install.ini",
                  "[Install]\r\nScrambleSeed=4660\r\nScrambleMultiplier=52845\r\n"
                  "ScrambleAddend=22719\r\nArchivePassword=" +
                      tovo::scrambleBytes(kPassword.toUtf8(), kKey).toLatin1() + "\r\n");
    }

    void writeSettings(const QString& dataSet, const QByteArray& keys)
    {
        writeText(root + dataSet + "/TOVO.INI", "[Setup]\r\n" + keys);
    }

    // The environment of the program as run() starts it.
    QProcessEnvironment environment(bool withVerant = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VERANT");
        if (withVerant) {
            env.insert("VERANT", root);
        }
        env.insert("PATH", bin + ":" + env.value("PATH"));
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    Result run(const QStringList& args, bool withVerant = true)
    {
        QProcess p;
        p.setProcessEnvironment(environment(withVerant));
        if (launcher.isEmpty())
            p.start(program + "tovo", args);
        else
            p.start(launcher.first(), launcher.mid(1) + QStringList{program + "tovo"} + args);
        EXPECT_TRUE(p.waitForFinished(300000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // The archive's entries unpacked with Info-ZIP and the archive password into a fresh
    // folder, which is returned with a trailing "/"; the work copies are gone after the run.
    QString unpackArchive(const QString& archive)
    {
        const QString folder = tmp.path() + QStringLiteral("/unpacked%1/").arg(++m_unpacked);
        QProcess unzip;
        unzip.start("unzip", {"-o", "-P", kPassword, archive, "-d", folder});
        EXPECT_TRUE(unzip.waitForFinished(60000));
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
        return folder;
    }

    // A program that starts the built one, given its path and arguments after its own
    // (for instance, to give it a file system of its own); empty: started directly.
    QStringList launcher;

    QString iniText() const
    {
        QFile f(program + "tovo.ini");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The accounting service's FTP server with the service folder SERVIS1 under "prenosi",
    // and the maker's HTTPS account service publishing its account (started with
    // `webOptions`); install.ini points at them, with `moreInstall` appended.
    struct DeliveryServers
    {
        std::unique_ptr<servertest::TestServer> ftp;
        std::unique_ptr<servertest::TestServer> web;
        QString ftpRoot;
        QString scrambledAccount;
    };
    DeliveryServers startDeliveryServers(const QByteArray& moreInstall = {},
                                         const QStringList& ftpOptions = {},
                                         const QString& accountPassword = "Ftp-geslo-7",
                                         const QStringList& webOptions = {})
    {
        using servertest::TestCertificates;
        using servertest::TestServer;
        const TestCertificates& certs = TestCertificates::get();
        EXPECT_FALSE(certs.caCert.isEmpty());
        DeliveryServers servers;
        servers.ftpRoot = tmp.path() + "/ftp";
        QDir().mkpath(servers.ftpRoot + "/prenosi/SERVIS1");
        QString error;
        servers.ftp = TestServer::start(
            "ftp_server.py",
            QStringList{"--root", servers.ftpRoot, "--user", ftpUser, "--password", "Ftp-geslo-7",
                        "--tls", "offer", "--cert", certs.serverCert, "--key", certs.serverKey,
                        "--log", tmp.path() + "/ftp.log"} +
                ftpOptions,
            &error);
        EXPECT_TRUE(servers.ftp) << error.toStdString();
        if (!servers.ftp)
            return servers;
        const QString account = QString("127.0.0.1;%1;%2;%3;prenosi")
                                    .arg(ftpUser, accountPassword)
                                    .arg(servers.ftp->port());
        servers.scrambledAccount = tovo::scrambleBytes(account.toUtf8(), kKey);
        writeText(tmp.path() + "/web/prenos/qvt.ftp", servers.scrambledAccount.toLatin1());
        servers.web = TestServer::start("https_server.py",
                                        QStringList{"--root", tmp.path() + "/web", "--cert",
                                                    certs.serverCert, "--key", certs.serverKey} +
                                            webOptions,
                                        &error);
        EXPECT_TRUE(servers.web) << error.toStdString();
        if (!servers.web)
            return servers;
        QFile ini(program + "install.ini");
        EXPECT_TRUE(ini.open(QIODevice::Append));
        ini.write(
            QString("AccountUrl=https://127.0.0.1:%1/prenos/\r\nCaBundle=%2\r\nFtpTls=require\r\n")
                .arg(servers.web->port())
                .arg(certs.caCert)
                .toUtf8() +
            moreInstall);
        return servers;
    }

    QTemporaryDir tmp;
    QString program, root, bin;
    QMap<QString, QString> extraEnvironment;    // added to the program's environment
    QString ftpUser = QStringLiteral("prenos"); // the user of the FTP account published

private:
    int m_unpacked = 0;
};

} // namespace headlesstest
