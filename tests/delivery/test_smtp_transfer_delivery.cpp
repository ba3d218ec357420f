// The SMTP notification as a run sends it: the account downloaded from the maker's web
// service (HTTPS on 127.0.0.1) right before, then the message to the SMTP server (aiosmtpd).

#include "smtp_support.h"
#include "test_mail_support.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/TransferDelivery.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using servertest::TestCertificates;
using servertest::TestServer;
using testsupport::RecordingRunOperator;

namespace {

// The same three numbers as the Scramble settings in SetUp, which hold them as text.
// publishAccount scrambles with this key and the delivery reads the file with those settings, so a
// change here needs the same change there.
const tovo::ScrambleKey kKey{0x4B1D, 0x2C4F, 0x0F33};
const QString kSentTo =
    QStringLiteral("Obvestilo o prepisu podatkov je bilo poslano po elektronski pošti na naslov ");

// Gives a test two live servers and one session. A test publishes an account, or leaves it out,
// and then calls notify, which may be called again: session, op and waits keep what earlier calls
// left in them. A failed ASSERT in SetUp keeps the test body from running, so the bodies use smtp
// and web without checking them.
class SmtpDeliveryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(servertest::pythonHas(QStringLiteral("aiosmtpd")));
        ASSERT_FALSE(TestCertificates::get().caCert.isEmpty());
        QString error;
        smtp = smtptest::startSmtp(
            {"--starttls", "--user", "obvescevalec", "--password", "Skrivno-geslo 7"},
            dir.filePath(QStringLiteral("mail")), &error);
        ASSERT_TRUE(smtp) << error.toStdString();
        web = TestServer::start(QStringLiteral("https_server.py"),
                                {"--root", dir.filePath(QStringLiteral("web")), "--cert",
                                 TestCertificates::get().serverCert, "--key",
                                 TestCertificates::get().serverKey},
                                &error);
        ASSERT_TRUE(web) << error.toStdString();
        // Built after the web server has started, because its port goes into AccountUrl. The path
        // "/prenos/" under the server's root "web" is the folder publishAccount writes to. The
        // setting spells the file name in mixed case, while the file is published in lower case.
        install = tovo::InstallSettings::fromValues(
            {{"AccountUrl",
              QStringLiteral("https://127.0.0.1:%1/prenos/").arg(web->port()).toStdString()},
             {"SmtpAccountFile", "Obvestila.SMTP"},
             {"SenderAddress", "obvestila@karven.example"},
             {"CaBundle", TestCertificates::get().caCert.toStdString()},
             {"ScrambleSeed", "0x4B1D"},
             {"ScrambleMultiplier", "0x2C4F"},
             {"ScrambleAddend", "0x0F33"}});
    }

    // The SMTP account file as the web service publishes it: fields separated by U+0001.
    void publishAccount(const QStringList& fields)
    {
        ASSERT_TRUE(servertest::writeFile(
            dir.filePath(QStringLiteral("web/prenos/obvestila.smtp")),
            tovo::scrambleBytes(fields.join(QChar(1)).toUtf8(), kKey).toLatin1()));
    }

    QStringList accountFields() const
    {
        // Host, user, password and port have to agree with the server started in SetUp; the port
        // is asked of the running server, so this can't be called before it is up. The order of
        // the fields is part of the format.
        return {"127.0.0.1", "obvescevalec", "Skrivno-geslo 7", QString::number(smtp->port()), "3",
                "2"};
    }

    tovo::NotificationOutcome notify()
    {
        // The session was constructed while install still held no values; this points it at the
        // settings SetUp has assigned since.
        session.install = &install;
        // The bytes C4 8D are "č" in UTF-8, which the subject of the mail must show as "Kovač".
        // The space after them also ends the hex escape, which would take in a hex digit that
        // followed it directly.
        session.run.companyName = QByteArray("Kova\xc4\x8d d.o.o.");
        session.run.endDateText = QStringLiteral("31.12.2025");
        session.dataSet = QStringLiteral("FIRMA.P");
        tovo::DeliveryOptions options;
        options.retry.wait = [this](double seconds) { waits << seconds; };
        // A new delivery for every call, so an account that outlives the call has to come from the
        // session. The clock is fixed to keep the time of the run out of the result.
        tovo::TransferDelivery delivery(op, session, options, false, QString(), nullptr, [] {
            return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
        });
        return delivery.notify(QString(), notificationAddress);
    }

    // Declared before the servers and therefore destroyed after them: their mail and web folders
    // lie in it.
    QTemporaryDir dir;
    std::unique_ptr<TestServer> smtp;
    std::unique_ptr<TestServer> web;
    tovo::InstallSettings install = tovo::InstallSettings::fromValues({});
    tovo::TransferSession session{install};
    tovo::DeliveryAccounts& accounts = session.accounts;
    QString notificationAddress = QStringLiteral("racunovodja@servis.example");
    RecordingRunOperator op;
    QList<double> waits; // between the tries, recorded rather than spent
};

TEST_F(SmtpDeliveryTest, ASecondNotificationWhoseAccountFetchFailsUsesTheFirstAccount)
{
    publishAccount(accountFields());
    const tovo::NotificationOutcome first = notify();
    // Has to hold before the web service goes away, since the second notification lives on the
    // account this one downloaded.
    ASSERT_TRUE(first.error.ok()) << first.error.message();
    EXPECT_TRUE(first.sent);
    web.reset(); // the web service is gone for the second notification
    const tovo::NotificationOutcome second = notify();
    ASSERT_TRUE(second.error.ok()) << second.error.message();
    EXPECT_TRUE(second.sent);
    // Its account address was tried three times, as the line may have dropped.
    EXPECT_EQ(waits, (QList<double>{5, 20}));

    const QString sent = kSentTo + notificationAddress + u'.';
    EXPECT_EQ(op.messages, QStringList({sent, sent}));
    EXPECT_TRUE(op.errors.isEmpty());
    const auto mails = smtptest::receivedMails(dir.filePath(QStringLiteral("mail")));
    ASSERT_EQ(mails.size(), 2);
    // Both mails must show the same login over TLS, so the kept account is as complete as the
    // downloaded one.
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.envelope["auth_login"].toString(), QStringLiteral("obvescevalec"));
        EXPECT_EQ(mail.envelope["tls"].toString(), QStringLiteral("TLSv1.3"));
        EXPECT_EQ(mail.mail["subject"].toString(),
                  QStringLiteral("Podatki stranke Kovač d.o.o., izdani do 31.12.2025"));
    }
}

// An address list of the accounting service that names no mailbox: the notification did not
// go, which the run reports (exit code 5), and the server never hears of it.
TEST_F(SmtpDeliveryTest, AnAddressThatIsNoMailboxIsNotSentAndTheOutcomeSaysSo)
{
    publishAccount(accountFields());
    // Put into "RCPT TO:<...>", the ">" would close the address and the rest would read as a
    // parameter of the SMTP command.
    notificationAddress = QStringLiteral("racunovodja@servis.example> NOTIFY=SUCCESS");
    const tovo::NotificationOutcome outcome = notify();
    // A refused address is not an error: the status stays ok, sent is false and the operator gets
    // the reason as a message. An unusable account, in the tests below, comes back as an error
    // with no message to the operator.
    ASSERT_TRUE(outcome.error.ok()) << outcome.error.message();
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(
        op.messages,
        QStringList{"Naslov za obvestilo, ki ga je objavil računovodski servis, ni veljaven naslov "
                    "e-pošte; obvestilo ni bilo poslano."});
    EXPECT_TRUE(smtptest::receivedMails(dir.filePath(QStringLiteral("mail"))).isEmpty());
}

TEST_F(SmtpDeliveryTest, AnAccountWithoutItsLastFieldIsAnErrorForTheRunAndNothingIsSent)
{
    QStringList fields = accountFields();
    // Drops the "2", leaving five fields. The account is refused as a whole, although host, login
    // and port are all there.
    fields.removeLast();
    publishAccount(fields);
    const tovo::NotificationOutcome outcome = notify();
    const platform::Status& status = outcome.error;
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(outcome.sent);
    EXPECT_NE(status.message().find("TLS"), std::string::npos) << status.message();
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_TRUE(smtptest::receivedMails(dir.filePath(QStringLiteral("mail"))).isEmpty());
}

// No account was ever downloaded: the error says why, in the words of the FTP side where
// the service does not answer, and nothing is sent.
TEST_F(SmtpDeliveryTest, NoAccountEverDownloadedIsAnErrorThatSaysWhy)
{
    // The order matters: the web server is not started again once stopped, so the case that needs
    // it answering comes first.
    const struct
    {
        const char* name;
        bool serviceStopped; // false: it answers, without the account file (stopped last)
        // An answer without the file is final and brings no new try; silence is tried three times,
        // with two waits between.
        int waits;
        const char* error;
    } cases[] = {
        {"the service has no SMTP account", false, 0,
         "Strežnik s podatki za prenos ni poslal podatkov za pošiljanje obvestila."},
        {"the service does not answer", true, 2,
         "Strežnik s podatki za prenos se ne odziva. Preverite internetno povezavo in poskusite "
         "znova."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so the kept account, the recorded waits and the operator's
        // messages start afresh; the count of waits below is per case.
        session.accounts.smtp = {};
        waits.clear();
        op = RecordingRunOperator();
        if (c.serviceStopped)
            web->stop();
        const tovo::NotificationOutcome outcome = notify();
        const platform::Status& status = outcome.error;
        ASSERT_FALSE(status.ok());
        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(status.message(), c.error);
        EXPECT_EQ(waits.size(), c.waits);
        EXPECT_TRUE(op.messages.isEmpty());
        EXPECT_TRUE(smtptest::receivedMails(dir.filePath(QStringLiteral("mail"))).isEmpty());
    }
}

} // namespace
