#pragma once
// The FTP upload's tests: a real FTP server (pyftpdlib) with a real account service (HTTPS)
// that names it, both on 127.0.0.1, and the recording operator of tests/support. An
// upload goes through the run's delivery: the account downloaded, then the archive uploaded
// and its confirmation noted in the run's delivery facts.

#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/TransferSession.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/delivery/TransferDelivery.h"

#include "recording_run_operator.h"
#include "support_servers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

namespace uploadtest {

using servertest::readFile;
using servertest::TestCertificates;
using servertest::TestServer;
using servertest::writeFile;

const tovo::ScrambleKey kKey{0x5A3C, 0x6F2D, 0x1B47};
const QString kUser = QStringLiteral("uporabnik7");
const QString kPassword = QStringLiteral("Geslo-9x!");
const QString kService = QStringLiteral("SERVIS1");
const QString kRemote = QStringLiteral("123456781.zip");

using testsupport::RecordingRunOperator;

struct ServerOptions
{
    QStringList ftp;              // extra options of the FTP server
    QString root;                 // the account's root
    QString password = kPassword; // the password the account gives
    QString port;                 // the account's port; the server's when empty
    bool accountless = false;     // no account file on the service
};

class FtpUploadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(TestCertificates::get().caCert.isEmpty());
        archive = dir.filePath(QStringLiteral("out/FIRMA.ZIP"));
        QByteArray bytes(300 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(42);
        for (char& b : bytes)
            b = static_cast<char>(generator.bounded(256));
        ASSERT_TRUE(writeFile(archive, bytes));
        QDir().mkpath(dir.filePath("ftp"));
    }

    // Starts the FTP server and the account service that names it.
    void startServers(const ServerOptions& options = {})
    {
        QString error;
        ftp = TestServer::start(
            QStringLiteral("ftp_server.py"),
            QStringList{"--root", dir.filePath("ftp"), "--user", kUser, "--password", "Geslo-9x!",
                        "--cert", TestCertificates::get().serverCert, "--key",
                        TestCertificates::get().serverKey, "--log", dir.filePath("ftp.log")} +
                options.ftp,
            &error);
        ASSERT_TRUE(ftp) << error.toStdString();
        const QString port = options.port.isNull() ? QString::number(ftp->port()) : options.port;
        startAccountService(QStringLiteral("127.0.0.1;%1;%2;%3;%4")
                                .arg(kUser, options.password, port, options.root),
                            !options.accountless);
    }

    // Starts the account service; it publishes `account` (scrambled) when `publish` is set.
    void startAccountService(const QString& account, bool publish = true)
    {
        scrambledAccount = tovo::scrambleBytes(account.toUtf8(), kKey);
        if (publish) {
            ASSERT_TRUE(writeFile(dir.filePath("web/prenos/qvt.ftp"), scrambledAccount.toLatin1()));
        }
        QString error;
        web = TestServer::start(QStringLiteral("https_server.py"),
                                {"--root", dir.filePath("web"), "--cert",
                                 TestCertificates::get().serverCert, "--key",
                                 TestCertificates::get().serverKey},
                                &error);
        ASSERT_TRUE(web) << error.toStdString();
    }

    // The installation that names the account service; `more` adds or replaces settings.
    tovo::InstallSettings install(const char* ftpTls = "try",
                                  const std::map<std::string, std::string>& more = {}) const
    {
        std::map<std::string, std::string> values{
            {"ScrambleSeed", "0x5A3C"},
            {"ScrambleMultiplier", "0x6F2D"},
            {"ScrambleAddend", "0x1B47"},
            {"AccountUrl",
             QStringLiteral("https://127.0.0.1:%1/prenos/").arg(web->port()).toStdString()},
            {"CaBundle", caBundle.toStdString()},
            {"FtpTls", ftpTls}};
        for (const auto& [key, value] : more)
            values[key] = value;
        return tovo::InstallSettings::fromValues(values);
    }

    platform::Result<bool> upload(const char* ftpTls = "try", const QString& folder = kService)
    {
        return uploadThrough(op, ftpTls, folder);
    }

    // The upload with `runOperator` as the person at the workstation.
    platform::Result<bool> uploadThrough(tovo::RunOperator& runOperator, const char* ftpTls = "try",
                                         const QString& folder = kService)
    {
        const tovo::InstallSettings settings = install(ftpTls);
        tovo::TransferSession session(settings);
        session.accounts.ftp = account;
        tovo::DeliveryOptions options;
        options.ftpLimits = limits;
        options.retry.policy = retry;
        // The waits between tries are recorded, not spent.
        options.retry.wait = [this](double seconds) { waits << seconds; };
        tovo::TransferDelivery delivery(runOperator, session, options, false, QString());
        outcome = delivery.upload(tovo::scrambleBytes(folder.toUtf8(), kKey), archive, kRemote,
                                  QString::fromLatin1(archiveSha256));
        account = session.accounts.ftp;
        // The address the service folder published; the one before stays when it gave none.
        if (!outcome.notificationAddress.isEmpty())
            notificationAddress = outcome.notificationAddress;
        if (!outcome.error.ok())
            return outcome.error;
        return outcome.confirmed;
    }

    // How the run's record says the server confirmed the archive: how the final name was
    // seen and the server-side checksum, where one confirmed it.
    bool confirmedAs(tovo::NameSeenBy seenBy,
                     std::optional<tovo::ChecksumKind> checksum = std::nullopt) const
    {
        return outcome.confirmed && outcome.confirmation.seenBy == seenBy &&
               outcome.confirmation.checksum == checksum;
    }

    // How often the server was logged in to: one connection for each try.
    int logins() const { return static_cast<int>(serverLog().count(QStringLiteral("USER "))); }

    QString serverLog() const { return QString::fromUtf8(readFile(dir.filePath("ftp.log"))); }

    QTemporaryDir dir;
    QString archive;
    QString caBundle = TestCertificates::get().caCert;
    std::unique_ptr<TestServer> ftp, web;
    QString scrambledAccount;
    tovo::FtpAccount account;
    QString notificationAddress;
    tovo::NetworkLimits limits = tovo::DeliveryOptions{}.ftpLimits;
    tovo::RetryPolicy retry = tovo::RetryPolicy::window();
    QList<double> waits;         // the waits asked for between tries
    tovo::UploadOutcome outcome; // of the last upload, also after a failed Result
    QByteArray archiveSha256;    // the run's SHA-256 of the archive; empty: none
    RecordingRunOperator op;
};

} // namespace uploadtest
