// The e-mail to the office after a failed unattended run: received by a real SMTP server on
// 127.0.0.1, once for each failed run and never for a delivery, over the notification's
// account or the one install.ini names for it, the record saying whether it went; a server
// that refuses it is a warning and changes nothing of the run.

#include "command_fixture.h"
#include "tests/support/smtp_support.h"
#include "tovo/history/TransferHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::kDelivers;
using headlesstest::kDeliversNothing;
using headlesstest::kKey;
using headlesstest::Result;
using headlesstest::writeText;

const QString kOffice = QStringLiteral("pisarna@firma.example");

// Adds the two ends of the failure notice to the headless fixture: the account the program logs in
// with, and the history it leaves. A test starts its SMTP server first, because the account file
// carries that server's port, and publishes the account before the run that has to send with it.
class FailureMailRun : public HeadlessRun
{
protected:
    // The account file `name` on the account service: the SMTP server at `port` with its login.
    void publishSmtpAccount(const QString& name, int port, const QString& user)
    {
        // The fields are joined by the character U+0001, and their order is part of the format.
        // The password is fixed here, so every SMTP server in these tests has to be started with
        // the same one; only the port and the user differ.
        const QString account =
            QStringList{"127.0.0.1", user, "Smtp-geslo-9", QString::number(port), "2", "2"}.join(
                QChar(1));
        // The file holds the scrambled form of the account's UTF-8 bytes, made with kKey. Callers
        // pass the name in lower case although the settings text spells it in mixed case, so the
        // runs here also depend on that difference being bridged.
        writeText(tmp.path() + "/web/prenos/" + name,
                  tovo::scrambleBytes(account.toUtf8(), kKey).toLatin1());
    }

    // A history that cannot be read comes back as an empty list, the same as one without records,
    // so a test has to look at the size before it takes a missing record for a missing run.
    std::vector<tovo::TransferRecord> history(const QString& dataSet) const
    {
        const auto records = tovo::readHistory(root + dataSet + "/ZGODOVINA.JSONL");
        return records ? *records : std::vector<tovo::TransferRecord>{};
    }
};

// The runs share one server and one mail folder, and three of them one data set, so both mails and
// records pile up from row to row. The order of the table therefore matters to every count below.
TEST_F(FailureMailRun, EachFailedRunIsToldOnceAndADeliveryNever)
{
    QString error;
    const QString mailFolder = tmp.path() + "/mail";
    auto smtp = smtptest::startSmtp(
        {"--starttls", "--user", "obvestila", "--password", "Smtp-geslo-9"}, mailFolder, &error);
    ASSERT_TRUE(smtp) << error.toStdString();
    const DeliveryServers servers = startDeliveryServers(
        "SmtpAccountFile=Obvestila.SMTP\r\nSenderAddress=prenos@karven.example\r\n"
        "FailureMailTo=" +
        kOffice.toUtf8() + "\r\n");
    ASSERT_TRUE(servers.web);
    publishSmtpAccount("obvestila.smtp", smtp->port(), "obvestila");
    // This data set gets its folder but no settings: its row leaves them empty, and the loop then
    // skips writeSettings.
    QDir().mkpath(root + "PRAZNA.P");

    const struct
    {
        const char* name;
        const char* dataSet;
        QByteArray settings; // nullptr-like empty: no TOVO.INI
        int exitCode;
        bool mailed;
    } runs[] = {
        {"a run that delivers nothing", "FIRMA24.P", kDeliversNothing, 1, true},
        {"the next one as well", "FIRMA24.P", kDeliversNothing, 1, true},
        {"a delivery", "FIRMA24.P", kDelivers, 0, false},
        {"a run that ends before the archive step", "PRAZNA.P", {}, 1, true},
    };
    int expectedMails = 0;
    for (const auto& c : runs) {
        SCOPED_TRACE(c.name);
        if (!c.settings.isEmpty())
            writeSettings(c.dataSet, c.settings);
        const QString report = tmp.path() + "/bericht.json";
        // The report path is the same for every run. Without the removal, a run that wrote no
        // report would be judged by the one before it.
        QFile::remove(report);
        const Result r = run({"--run", "--data-set", c.dataSet, "--report", report});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // The expected number is a running total: 1, 2, 2 and 3 over the four rows. A second mail
        // for one failure, or one for the delivery, breaks the count at that row.
        expectedMails += c.mailed ? 1 : 0;
        const QList<smtptest::ReceivedMail> mails = smtptest::receivedMails(mailFolder);
        ASSERT_EQ(mails.size(), expectedMails);
        // Counting instead of searching also catches a line that is printed twice.
        EXPECT_EQ(
            r.err.count("E-pošta o neuspešnem prenosu je bila poslana na naslov " + kOffice + "."),
            c.mailed ? 1 : 0)
            << r.err.toStdString();
        QFile reportFile(report);
        ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(reportFile.readAll()).object();
        // A default QJsonValue is null, while a missing key reads as undefined, and the two do not
        // compare equal. The record of a delivery must thus hold the key with an explicit null.
        EXPECT_EQ(record["failureMail"], c.mailed ? QJsonValue("sent") : QJsonValue());
        if (!c.mailed)
            continue;
        const smtptest::ReceivedMail& mail = mails.last();
        EXPECT_EQ(smtptest::toStrings(mail.envelope["rcpt_tos"]), QStringList{kOffice});
        EXPECT_EQ(mail.envelope["auth_login"].toString(), "obvestila");
        EXPECT_EQ(mail.mail["from_address"].toString(), "prenos@karven.example");
        const QString subject = mail.mail["subject"].toString();
        EXPECT_TRUE(subject.startsWith(
            QStringLiteral("Samodejni prenos podatkov %1 ni uspel (").arg(c.dataSet)))
            << subject.toStdString();
        const QString body = mail.mail["parts"].toArray().first().toObject()["text"].toString();
        // Only the first line of the recorded failure is looked for, escaped as HTML because that
        // is how the body carries it: a quote in the reason would otherwise not match.
        EXPECT_TRUE(body.contains(record["failure"].toString().section('\n', 0, 0).toHtmlEscaped()))
            << body.toStdString();
        // Neither the password nor the port of the mail server may show up in the mail or on
        // either console stream.
        for (const QString& secret : {QString("Smtp-geslo-9"), QString::number(smtp->port())}) {
            EXPECT_FALSE(body.contains(secret) || r.err.contains(secret) || r.out.contains(secret));
        }
    }
    // The history keeps that the notice went, for each failed run once.
    const std::vector<tovo::TransferRecord> kept = history("FIRMA24.P");
    // Three, not four: the last run belongs to the other data set. The size is asserted so that
    // the indexing below stays in range.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].failureMail, "sent");
    EXPECT_EQ(kept[1].failureMail, "sent");
    EXPECT_EQ(kept[2].failureMail, "");
}

// FailureSmtpAccountFile names an account of its own; a server that refuses the office's
// address leaves the run as it was, with one warning and "failed" in the record.
TEST_F(FailureMailRun, AnAccountOfItsOwnAndAServerThatRefuses)
{
    QString error;
    const QString notificationMail = tmp.path() + "/obvestila";
    const QString officeMail = tmp.path() + "/pisarna";
    auto notificationSmtp =
        smtptest::startSmtp({"--starttls", "--user", "obvestila", "--password", "Smtp-geslo-9"},
                            notificationMail, &error);
    ASSERT_TRUE(notificationSmtp) << error.toStdString();
    // This server turns away just the one recipient given to --refuse, so the same server serves
    // both the accepted and the refused case.
    auto officeSmtp = smtptest::startSmtp({"--starttls", "--user", "pisarna", "--password",
                                           "Smtp-geslo-9", "--refuse", "zavrnjen@firma.example"},
                                          officeMail, &error);
    ASSERT_TRUE(officeSmtp) << error.toStdString();
    writeSettings("FIRMA24.P", kDeliversNothing);

    const struct
    {
        const char* name;
        QString to;
        const char* record;
        // The total in the office's folder after the case, not the mails of that case: the first
        // adds one, the refused one adds none, so it stays at 1.
        int mails;
        // For the notice that went, this is only the start of the line; the address follows it.
        const char* warning;
    } cases[] = {
        {"its own account", kOffice, "sent", 1,
         "E-pošta o neuspešnem prenosu je bila poslana na naslov "},
        {"a refused address", "zavrnjen@firma.example", "failed", 1,
         "Opozorilo: e-pošta o neuspešnem prenosu ni bila poslana: Strežnik je zavrnil "
         "prejemnika sporočila (odgovor 550)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeInstall();
        // These servers belong to one pass, since their settings name that case's recipient, while
        // the two SMTP servers outlive the loop.
        const DeliveryServers servers = startDeliveryServers(
            "SmtpAccountFile=Obvestila.SMTP\r\nSenderAddress=prenos@karven.example\r\n"
            "FailureSmtpAccountFile=Pisarna.SMTP\r\nFailureMailTo=" +
            c.to.toUtf8() + "\r\n");
        ASSERT_TRUE(servers.web);
        publishSmtpAccount("obvestila.smtp", notificationSmtp->port(), "obvestila");
        publishSmtpAccount("pisarna.smtp", officeSmtp->port(), "pisarna");
        const Result r = run({"--run", "--data-set", "FIRMA24.P", "--retries", "1"});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.warning))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Prepis podatkov ni bil uspešen!"));
        EXPECT_EQ(smtptest::receivedMails(officeMail).size(), c.mails);
        // The notification's account is published and working too, so an empty folder here shows
        // that the failure account replaces it and that a refusal does not fall back to it.
        EXPECT_TRUE(smtptest::receivedMails(notificationMail).isEmpty());
        // Both cases run the same data set and its history grows, so the last record is the one of
        // this case.
        EXPECT_EQ(history("FIRMA24.P").back().failureMail, c.record);
    }
}

// A mail server that offers PLAIN but not LOGIN (a Dovecot-backed Postfix) gets the notice
// with the account's login by PLAIN.
TEST_F(FailureMailRun, APlainOnlyServerGetsItWithThePlainLogin)
{
    QString error;
    const QString mailFolder = tmp.path() + "/mail";
    auto smtp = smtptest::startSmtp(
        {"--user", "obvestila", "--password", "Smtp-geslo-9", "--plain-auth-only"}, mailFolder,
        &error);
    ASSERT_TRUE(smtp) << error.toStdString();
    const DeliveryServers servers = startDeliveryServers(
        "SmtpAccountFile=Obvestila.SMTP\r\nSenderAddress=prenos@karven.example\r\n"
        "FailureMailTo=" +
        kOffice.toUtf8() + "\r\n");
    ASSERT_TRUE(servers.web);
    publishSmtpAccount("obvestila.smtp", smtp->port(), "obvestila");
    writeSettings("FIRMA24.P", kDeliversNothing);
    const Result r = run({"--run", "--data-set", "FIRMA24.P", "--retries", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("E-pošta o neuspešnem prenosu je bila poslana na naslov " + kOffice + "."))
        << r.err.toStdString();
    const QList<smtptest::ReceivedMail> mails = smtptest::receivedMails(mailFolder);
    ASSERT_EQ(mails.size(), 1);
    // The login name would be the same with either mechanism; only the mechanism the server noted
    // shows that PLAIN was used.
    EXPECT_EQ(mails[0].envelope["auth_mechanism"].toString(), "PLAIN");
    EXPECT_EQ(mails[0].envelope["auth_login"].toString(), "obvestila");
}

} // namespace
