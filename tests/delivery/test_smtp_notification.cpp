// The notification e-mail over SMTP against a real server (aiosmtpd on 127.0.0.1): the
// message as a mail reader decodes it, the recipients, the TLS modes, the login, and the
// message boxes of every failure.

#include "smtp_support.h"
#include "test_mail_support.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/delivery/SmtpNotification.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using servertest::TestCertificates;
using servertest::TestServer;
using smtptest::ReceivedMail;
using testsupport::RecordingRunOperator;

namespace {

// send() hands this to the install settings as SenderAddress, and MessageContent expects it both
// in the From header and as the envelope sender.
const QString kSender = QStringLiteral("obvestila@karven.example");
// The success box is this text, then notificationAddress exactly as the test set it, then a full
// stop. The trailing space belongs to the compared text.
const QString kSentTo =
    QStringLiteral("Obvestilo o prepisu podatkov je bilo poslano po elektronski pošti na naslov ");
// The middle of a connection failure box: a short title stands before it and the reason after it,
// as in "Napaka povezave" + this + reason. The spaces at both ends count, because the boxes are
// compared whole.
const QString kConnectionBox = QStringLiteral(" Napaka pri dostopu do SMTP strežnika : ");

// The date and time are fixed here and must agree with facts.now in SetUp(). The company name has
// to arrive already escaped for HTML, because the function only joins the pieces.
QString expectedHtml(const QString& escapedCompany, const QString& endDate)
{
    return QStringLiteral("Datum: 05.03.2024<br/>Ura: 07:08:09<br/><br/><br/>"
                          "Na FTP strežnik so bili iz programa KARVEN prepisani podatki stranke ") +
           escapedCompany + QStringLiteral(", izdani do datuma ") + endDate +
           QStringLiteral(".<br/><br/>Opomba: to sporočilo je bilo poslano v imenu avtorja "
                          "sporočila in zato nanj ne odgovarjajte.<br/>Če menite, da vam je "
                          "sporočilo posredovano pomotoma, se prosimo obrnite na avtorja "
                          "sporočila.");
}

// A test first changes the fields it cares about, then calls start(), which fills in the port,
// then send(), and last reads op.messages for the boxes and received() for what the server took.
class SmtpNotificationTest : public testing::Test
{
protected:
    // A failed ASSERT in SetUp() keeps the test body from running, so a missing Python module
    // shows up as one clear failure with a hint instead of as a server that does not start.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(servertest::pythonHas(QStringLiteral("aiosmtpd")))
            << "python3-aiosmtpd is missing (scripts/setup installs it)";
        ASSERT_FALSE(TestCertificates::get().caCert.isEmpty());
        facts.companyName = QStringLiteral("Kovač in Šuštar d.o.o.");
        facts.endDateText = QStringLiteral("31.12.2025");
        // Day, month, hour, minute and second are single digits on purpose of the check: 5 March
        // 2024, 7:08:09 must come out padded as 05.03.2024 and 07:08:09.
        facts.now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    }

    // Runs after the tests of the parameterized suites below as well, since they derive from this
    // fixture, so a new case gets this check without asking for it.
    void TearDown() override
    {
        // Nothing of the account may reach the person at the workstation.
        for (const QString& text : op.messages + op.errors) {
            for (const QString& secret : {account.user, account.password, account.host}) {
                // Every string contains the empty string, so an account without a user or password
                // would fail the check below if empty values were not passed over.
                if (!secret.isEmpty()) {
                    EXPECT_FALSE(text.contains(secret)) << text.toStdString();
                }
            }
            // Only a server held in the fixture's own field has its port checked. Tests that keep
            // their server in a local variable leave this pointer null.
            if (server) {
                EXPECT_FALSE(text.contains(QString::number(server->port()))) << text.toStdString();
            }
        }
    }

    // Starts the mail server and points the account at its port, replacing a port set before. It
    // returns a bool, so it can't use ASSERT itself; callers wrap it in ASSERT_TRUE to stop the
    // test when no server came up.
    bool start(const QStringList& options)
    {
        QString error;
        server = smtptest::startSmtp(options, dir.filePath(QStringLiteral("mail")), &error);
        EXPECT_TRUE(server) << error.toStdString();
        if (server)
            account.port = QString::number(server->port());
        return server != nullptr;
    }

    // Builds the settings, options and notification anew from the fixture's fields on each call,
    // so a change to a field counts from the next send(). An ok status does not mean the mail was
    // delivered: refusals and connection failures also return ok and are told apart only by
    // op.messages.
    platform::Status send(const QString& caBundle = TestCertificates::get().caCert)
    {
        const tovo::InstallSettings install = tovo::InstallSettings::fromValues(
            {{"SenderAddress", kSender.toStdString()}, {"CaBundle", caBundle.toStdString()}});
        tovo::DeliveryOptions options;
        options.smtpLimits = limits;
        options.retry.policy = retry;
        // The wait between tries only notes its length and returns at once, so a test of the 5 and
        // 20 second waits does not last 25 seconds.
        options.retry.wait = [this](double seconds) { waits << seconds; };
        tovo::SmtpNotification notification(op, install, options, account, notificationAddress,
                                            [this] { ++pumped; });
        return notification.notifyUpload(QString(), facts);
    }

    // Reads the same "mail" folder that start() gives the server, so the two paths must stay
    // equal. An empty list means that the server stored no message.
    QList<ReceivedMail> received() { return smtptest::receivedMails(dir.filePath("mail")); }

    // Declared before the server, so it is destroyed after it: members go in reverse order, and
    // the folder is still there while the server is being ended.
    QTemporaryDir dir;
    std::unique_ptr<TestServer> server;
    // User, password and port begin empty. With an empty port send() returns an error, so start()
    // or the test has to set one first.
    tovo::SmtpAccount account{QString(), QString(), QStringLiteral("127.0.0.1"), QString(), 0, 0};
    QString notificationAddress = QStringLiteral("racunovodja@servis.example");
    tovo::NotificationFacts facts;
    tovo::NetworkLimits limits{10, 30, 0};
    tovo::RetryPolicy retry; // one try unless a test asks for more
    QList<double> waits;     // recorded, not spent
    RecordingRunOperator op;
    // Counts the calls of the callback given to the notification. The silent server test uses it
    // to see that the callback keeps being called during the wait.
    int pumped = 0;
};

// One company name in the forms it takes in the mail: as it is in the subject, decoded in the
// sender's display name, and escaped in the HTML body.
struct ContentCase
{
    const char* name;
    QString company;
    QString expectedFromName;
    QString escapedCompany;
};

// GoogleTest finds this overload through the namespace of its argument and prints the case's name.
// Without it a failure would show the raw bytes of the struct, so it must stay in the namespace of
// the type.
void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageContent : public SmtpNotificationTest, public testing::WithParamInterface<ContentCase>
{
};

TEST_P(MessageContent, AMailReaderDecodesTheExactTexts)
{
    const ContentCase& c = GetParam();
    facts.companyName = c.company;
    ASSERT_TRUE(start({}));
    ASSERT_TRUE(send().ok());
    // Comparing the whole list also proves that exactly one box was shown, not just that the right
    // text was among them.
    EXPECT_EQ(op.messages, QStringList{kSentTo + notificationAddress + u'.'});

    const QList<ReceivedMail> mails = received();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject& mail = mails[0].mail;
    // The subject carries the name unescaped: "A&B <d.o.o.>" stays so here and becomes "A&amp;B
    // &lt;d.o.o.&gt;" only in the HTML part.
    EXPECT_EQ(mail["subject"].toString(), QStringLiteral("Podatki stranke ") + c.company +
                                              QStringLiteral(", izdani do 31.12.2025"));
    EXPECT_EQ(mail["from_name"].toString(), c.expectedFromName);
    EXPECT_EQ(mail["from_address"].toString(), kSender);
    EXPECT_EQ(mail["from_count"].toInt(), 1);
    EXPECT_EQ(smtptest::toStrings(mail["to"]), QStringList{notificationAddress});
    EXPECT_EQ(mail["type"].toString(), QStringLiteral("multipart/mixed"));
    EXPECT_TRUE(mail["has_date"].toBool());
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0]["type"].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(parts[0]["charset"].toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(parts[0]["text"].toString(), expectedHtml(c.escapedCompany, "31.12.2025"));
    // 78 characters is the line length that the Internet message format recommends. The long
    // company name alone has 107, so its headers pass only if they are folded.
    EXPECT_LE(mail["longest_header_line"].toString().size(), 78)
        << mail["longest_header_line"].toString().toStdString();
    EXPECT_TRUE(mail["defects"].toArray().isEmpty()) << QJsonDocument(mail).toJson().toStdString();
    EXPECT_EQ(mails[0].envelope["mail_from"].toString(), kSender);
}

const QString kLongName = QStringLiteral(
    "Računovodski servis Čebelica in partnerji, družba za svetovanje in knjigovodstvo, d.o.o., "
    "Šmarje pri Jelšah");

// The quotes case needs two different treatments: in the body the quotes become &quot; while the
// backslash stays, and in the sender's name both must come back unchanged. With the empty name the
// subject still keeps its fixed words, "Podatki stranke , izdani do 31.12.2025".
INSTANTIATE_TEST_SUITE_P(
    Smtp, MessageContent,
    testing::Values(ContentCase{"NonAsciiName", "Kovač in Šuštar d.o.o.", "Kovač in Šuštar d.o.o.",
                                "Kovač in Šuštar d.o.o."},
                    ContentCase{"MarkupInTheName", "A&B <d.o.o.>", "A&B <d.o.o.>",
                                "A&amp;B &lt;d.o.o.&gt;"},
                    ContentCase{"QuotesInAnAsciiName", "Firma \"Sonce\" \\ d.o.o.",
                                "Firma \"Sonce\" \\ d.o.o.", "Firma &quot;Sonce&quot; \\ d.o.o."},
                    ContentCase{"LongNameFoldsOverLines", kLongName, kLongName, kLongName},
                    ContentCase{"EmptyNameGivesNoDisplayName", "", "", ""}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// Mailboxes with signs of their own reach the server as they stand.
TEST_F(SmtpNotificationTest, UnusualButValidMailboxesReceiveIt)
{
    // A plus sign and a dot, then a quoted local part with a space in it. The space must not end
    // the address, and the quotes must still be there in the envelope.
    notificationAddress = QStringLiteral("a.b+c@servis.example,\"ime priimek\"@servis.example");
    ASSERT_TRUE(start({}));
    ASSERT_TRUE(send().ok());
    EXPECT_EQ(op.messages, QStringList{kSentTo + notificationAddress + u'.'});
    const QList<ReceivedMail> mails = received();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(smtptest::toStrings(mails[0].envelope["rcpt_tos"]),
              (QStringList{"a.b+c@servis.example", "\"ime priimek\"@servis.example"}));
}

TEST_F(SmtpNotificationTest, TwoCommaSeparatedRecipientsBothReceiveIt)
{
    // The space after the comma is part of the list but not of the second address: the box repeats
    // the list with it, while the envelope and the To header hold the address without it.
    notificationAddress = QStringLiteral("prvi@servis.example, drugi@servis.example");
    ASSERT_TRUE(start({}));
    ASSERT_TRUE(send().ok());
    EXPECT_EQ(op.messages, QStringList{kSentTo + notificationAddress + u'.'});
    const QList<ReceivedMail> mails = received();
    // Both recipients share a single message; a separate mail for each of them would fail here.
    ASSERT_EQ(mails.size(), 1);
    const QStringList both{"prvi@servis.example", "drugi@servis.example"};
    EXPECT_EQ(smtptest::toStrings(mails[0].envelope["rcpt_tos"]), both);
    EXPECT_EQ(smtptest::toStrings(mails[0].mail["to"]), both);
}

const QString kNotAMailbox =
    QStringLiteral("Naslov za obvestilo, ki ga je objavil računovodski servis, ni veljaven naslov "
                   "e-pošte; obvestilo ni bilo poslano.");

struct RefusalCase
{
    const char* name;
    QStringList serverOptions;
    QString address;
    QString company;
    QString expectedMessage;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refused : public SmtpNotificationTest, public testing::WithParamInterface<RefusalCase>
{
};

// The server is started even where the input alone is refused, so an empty mail folder shows that
// nothing was delivered and not merely that nobody was listening.
TEST_P(Refused, ShowsTheRefusalAndSendsNothing)
{
    const RefusalCase& c = GetParam();
    notificationAddress = c.address;
    facts.companyName = c.company;
    ASSERT_TRUE(start(c.serverOptions));
    // A refusal is told to the person in a box and is no error for the run, so the status stays
    // ok.
    ASSERT_TRUE(send().ok());
    EXPECT_EQ(op.messages, QStringList{c.expectedMessage});
    // In the RecipientRefused case the server turns down only the second address, and the first
    // one must not receive the message either.
    EXPECT_TRUE(received().isEmpty());
}

// " , ," leaves no address once blanks and empty entries are dropped, so it reads as no recipient,
// not as a bad one. A CR LF in the address gives the line break message, while U+2028 counts as an
// invalid mailbox. AddressOver254 is 64 + 1 + 190 = 255 characters, one too many.
INSTANTIATE_TEST_SUITE_P(
    Smtp, Refused,
    testing::Values(
        RefusalCase{"NoRecipientAtAll", {}, "", "Firma", "Sporočilo nima nobenega prejemnika."},
        RefusalCase{"OnlyCommas", {}, " , ,", "Firma", "Sporočilo nima nobenega prejemnika."},
        RefusalCase{"RecipientRefused",
                    {"--refuse", "drugi@servis.example"},
                    "prvi@servis.example,drugi@servis.example",
                    "Firma",
                    "Strežnik je zavrnil prejemnika sporočila (odgovor 550)."},
        RefusalCase{"LineBreakInTheCompanyName",
                    {},
                    "prvi@servis.example",
                    "Firma\r\nBcc: tuji@drugje.example",
                    "Obvestila ni mogoče poslati: ime stranke, datum ali naslov vsebuje prelom "
                    "vrstice."},
        RefusalCase{"LineBreakInTheAddress",
                    {},
                    "prvi@servis.example>\r\nRCPT TO:<tuji@drugje.example",
                    "Firma",
                    "Obvestila ni mogoče poslati: ime stranke, datum ali naslov vsebuje prelom "
                    "vrstice."},
        // The accounting service's address list is outside input: nothing but mailboxes.
        RefusalCase{"ParametersAfterTheAddress",
                    {},
                    "prvi@servis.example> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;tuji@drugje.example",
                    "Firma",
                    kNotAMailbox},
        RefusalCase{"C1ControlInTheAddress",
                    {},
                    QStringLiteral("prvi\u0085@servis.example"),
                    "Firma",
                    kNotAMailbox},
        RefusalCase{"LineSeparatorInTheAddress",
                    {},
                    QStringLiteral("prvi@servis.example\u2028Bcc: tuji@drugje.example"),
                    "Firma",
                    kNotAMailbox},
        RefusalCase{"OneOfTwoIsNoMailbox", {}, "prvi@servis.example, drugi", "Firma", kNotAMailbox},
        RefusalCase{"ElevenAddresses",
                    {},
                    "a0@s.example,a1@s.example,a2@s.example,a3@s.example,a4@s.example,"
                    "a5@s.example,a6@s.example,a7@s.example,a8@s.example,a9@s.example,"
                    "a10@s.example",
                    "Firma",
                    kNotAMailbox},
        RefusalCase{"AddressOver254",
                    {},
                    QString(64, u'l') + "@" + QString(190, u'd'),
                    "Firma",
                    kNotAMailbox}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

struct TlsCase
{
    const char* name;
    QStringList serverOptions;
    // As the cases show, 0 and 4 stay plain even when the server offers STARTTLS, 1 starts with
    // TLS at once, 2 uses STARTTLS if it is offered and otherwise goes on plain, and 3 sends
    // nothing without it.
    qint32 encryption;
    // The version named by the account does not decide the one used: with 0, 1, 2 or 7 the cases
    // expect TLSv1.3 wherever the server can speak it.
    qint32 tlsVersion;
    bool untrusted;          // the certificate's authority is not among the trusted ones
    QString expectedTls;     // the server's view of the connection; empty: plain, "-": nothing sent
    QString expectedFailure; // the message box; empty: the success message
};

void PrintTo(const TlsCase& c, std::ostream* os)
{
    *os << c.name;
}

class TlsModes : public SmtpNotificationTest, public testing::WithParamInterface<TlsCase>
{
};

TEST_P(TlsModes, ConnectsAsTheModeSays)
{
    const TlsCase& c = GetParam();
    account.encryption = c.encryption;
    account.tlsVersion = c.tlsVersion;
    ASSERT_TRUE(start(c.serverOptions));
    // For an untrusted case the settings name another authority's certificate as the CA bundle.
    // The server and its own certificate stay the same, so only the trust differs.
    ASSERT_TRUE(
        send(c.untrusted ? TestCertificates::get().otherCaCert : TestCertificates::get().caCert)
            .ok());
    // The success text depends on notificationAddress, a fixture field, so the table leaves the
    // message empty and the text is put together here.
    const QString expected =
        c.expectedFailure.isEmpty() ? kSentTo + notificationAddress + u'.' : c.expectedFailure;
    EXPECT_EQ(op.messages, QStringList{expected});
    const QList<ReceivedMail> mails = received();
    // An empty value already stands for a plain connection, so "nothing sent" needs a mark of its
    // own. The test ends here because there is no envelope to look into.
    if (c.expectedTls == u"-") {
        EXPECT_TRUE(mails.isEmpty());
        return;
    }
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].envelope["tls"].toString(), c.expectedTls);
}

// With implicit TLS this reason follows a title and kConnectionBox; when the handshake comes after
// STARTTLS the box holds the reason alone. kOldTls is used in the same two ways.
const QString kUntrusted = QStringLiteral("Potrdila strežnika ni mogoče preveriti.");
const QString kOldTls = QStringLiteral(
    "Strežnik e-pošte podpira le zastarelo različico TLS, ki ni varna; obvestite ponudnika "
    "e-pošte ali računovodski servis.");

INSTANTIATE_TEST_SUITE_P(
    Smtp, TlsModes,
    testing::Values(
        TlsCase{"PlainForMode0", {"--starttls"}, 0, 2, false, "", ""},
        TlsCase{"PlainForMode4", {"--starttls"}, 4, 1, false, "", ""},
        TlsCase{"ImplicitTls", {"--implicit-tls"}, 1, 2, false, "TLSv1.3", ""},
        // The oldest version an account names is never used: a modern server still gets its
        // modern TLS.
        TlsCase{"ImplicitTlsWithTheOldestVersion", {"--implicit-tls"}, 1, 0, false, "TLSv1.3", ""},
        TlsCase{"OldestVersionWithATls12Server",
                {"--implicit-tls", "--tls12-only"},
                1,
                0,
                false,
                "TLSv1.2",
                ""},
        TlsCase{"StartTlsWhenOffered", {"--starttls"}, 2, 7, false, "TLSv1.3", ""},
        TlsCase{"StartTlsNotOfferedGoesOnPlain", {}, 2, 1, false, "", ""},
        TlsCase{"StartTlsRequired", {"--starttls"}, 3, 1, false, "TLSv1.3", ""},
        TlsCase{"StartTlsRequiredButNotOffered",
                {},
                3,
                2,
                false,
                "-",
                "Strežnik ne omogoča varne povezave (TLS)."},
        TlsCase{"ImplicitTlsUntrusted",
                {"--implicit-tls"},
                1,
                2,
                true,
                "-",
                "Napaka TLS" + kConnectionBox + kUntrusted},
        TlsCase{"StartTlsUntrusted", {"--starttls"}, 3, 2, true, "-", kUntrusted}),
    [](const testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

// A mail server that speaks only TLS 1.0 and 1.1 is not reached, whatever version the
// account names, and the clerk learns why rather than of a TLS failure alone.
TEST_F(SmtpNotificationTest, AServerWithOnlyOldTlsIsNotReachedAndTheMessageSaysWhy)
{
    // The third case matters most: mode 2 goes on plain when STARTTLS is not offered, but here the
    // handshake is tried and fails, and that must end in the message instead of a plain delivery.
    const struct
    {
        const char* title;
        bool implicitTls;
        qint32 encryption;
        qint32 tlsVersion;
        QString expected;
    } cases[] = {
        {"ImplicitTlsAccountNamesTls10", true, 1, 0, "Napaka TLS" + kConnectionBox + kOldTls},
        {"StartTlsRequiredAccountNamesTls11", false, 3, 1, kOldTls},
        {"StartTlsWhenOfferedAccountNamesTls12", false, 2, 2, kOldTls},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A log of its own for each case, so that a line left by an earlier server can't satisfy
        // the wait below.
        const QString log = dir.filePath(QStringLiteral("%1.log").arg(c.title));
        QStringList options{"--cert", TestCertificates::get().serverCert,
                            "--key",  TestCertificates::get().serverKey,
                            "--log",  log};
        if (c.implicitTls)
            options << "--implicit-tls";
        QString error;
        // The assignment ends the server of the previous case, and the new one has its own port,
        // which is why the account's port is set again in each round.
        server = TestServer::start(QStringLiteral("old_tls_server.py"), options, &error);
        ASSERT_TRUE(server) << error.toStdString();
        account.port = QString::number(server->port());
        account.encryption = c.encryption;
        account.tlsVersion = c.tlsVersion;
        // The boxes of earlier cases have to go, because the comparison below expects exactly one.
        op.messages.clear();
        ASSERT_TRUE(send().ok());
        EXPECT_EQ(op.messages, QStringList{c.expected});
        // The server saw the handshake fail; it writes that once its side of it has ended.
        QByteArray seen;
        const QDeadlineTimer deadline(30000);
        // Reads the log every 20 ms for up to 30 seconds. The last content read stays in seen, so
        // after a timeout the check below fails on an empty text instead of hanging.
        while ((seen = servertest::readFile(log)).isEmpty() && !deadline.hasExpired())
            QThread::msleep(20);
        EXPECT_TRUE(seen.startsWith("failed: ")) << seen.constData();
    }
}

struct LoginCase
{
    const char* name;
    QStringList serverOptions;
    qint32 encryption;
    QString password;
    QString expectedMechanism; // empty: no login; "-": nothing sent
    QString expectedFailure;
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class Login : public SmtpNotificationTest, public testing::WithParamInterface<LoginCase>
{
};

// The account has a user name in every case, so whether a login takes place depends on what the
// server announces. A server without credentials gets the mail with no login at all, and that
// counts as success.
TEST_P(Login, UsesAuthLoginWhenAnnouncedAndPlainWhereOnlyItIs)
{
    const LoginCase& c = GetParam();
    account.user = QStringLiteral("obvescevalec");
    account.password = c.password;
    account.encryption = c.encryption;
    ASSERT_TRUE(start(c.serverOptions));
    ASSERT_TRUE(send().ok());
    const QString expected =
        c.expectedFailure.isEmpty() ? kSentTo + notificationAddress + u'.' : c.expectedFailure;
    EXPECT_EQ(op.messages, QStringList{expected});
    const QList<ReceivedMail> mails = received();
    if (c.expectedMechanism == u"-") {
        EXPECT_TRUE(mails.isEmpty());
        return;
    }
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].envelope["auth_mechanism"].toString(), c.expectedMechanism);
    // The name recorded by the server shows that the login was made for this account. Without a
    // login the expected value is a null QString, which equals an empty one in Qt.
    EXPECT_EQ(mails[0].envelope["auth_login"].toString(),
              c.expectedMechanism.isEmpty() ? QString() : account.user);
}

// What the server accepts as a login. The cases with "napacno" as the password differ from it on
// purpose and expect no mail.
const QStringList kCredentials{"--user", "obvescevalec", "--password", "Skrivno-geslo 7"};

// LOGIN is expected wherever the server is not limited by "--plain-auth-only", and PLAIN only
// where it is. The wrong password is tried once with each of them, and both must end in the same
// message.
INSTANTIATE_TEST_SUITE_P(
    Smtp, Login,
    testing::Values(
        LoginCase{"AfterStartTls", QStringList{"--starttls"} + kCredentials, 3, "Skrivno-geslo 7",
                  "LOGIN", ""},
        LoginCase{"WithImplicitTls", QStringList{"--implicit-tls"} + kCredentials, 1,
                  "Skrivno-geslo 7", "LOGIN", ""},
        LoginCase{"NotAnnouncedSendsWithoutLogin", {}, 0, "Skrivno-geslo 7", "", ""},
        LoginCase{"PlainWhereLoginIsNotOffered", kCredentials + QStringList{"--plain-auth-only"}, 0,
                  "Skrivno-geslo 7", "PLAIN", ""},
        LoginCase{"PlainWithImplicitTls",
                  QStringList{"--implicit-tls", "--plain-auth-only"} + kCredentials, 1,
                  "Skrivno-geslo 7", "PLAIN", ""},
        LoginCase{"PlainWrongPassword", kCredentials + QStringList{"--plain-auth-only"}, 0,
                  "napacno", "-", "Strežnik je zavrnil prijavo (uporabniško ime ali geslo)."},
        LoginCase{"WrongPassword", QStringList{"--starttls"} + kCredentials, 3, "napacno", "-",
                  "Strežnik je zavrnil prijavo (uporabniško ime ali geslo)."}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST_F(SmtpNotificationTest, AServerThatCannotBeReachedShowsTheConnectionBox)
{
    {
        // Started only to obtain a port that was just free. The server ends with this block, so by
        // the time of send() nothing listens there and the connection fails.
        auto stopped = TestServer::start(QStringLiteral("silent_server.py"), {});
        ASSERT_TRUE(stopped);
        account.port = QString::number(stopped->port());
    }
    ASSERT_TRUE(send().ok());
    EXPECT_EQ(op.messages, QStringList{"Napaka povezave" + kConnectionBox +
                                       "Povezave s strežnikom ni mogoče vzpostaviti."});
}

// A message is sent again only while the server never answered: once it has, the message may
// have been taken, and the service must never get it twice.
TEST_F(SmtpNotificationTest, OnlyAServerThatNeverAnsweredIsTriedAgain)
{
    // The window allows three tries, hence two waits, 5 and then 20 seconds, and two retry notes,
    // the second of which announces try 3 of 3.
    retry = tovo::RetryPolicy::window();
    {
        auto stopped = TestServer::start(QStringLiteral("silent_server.py"), {});
        ASSERT_TRUE(stopped);
        account.port = QString::number(stopped->port());
    }
    ASSERT_TRUE(send().ok());
    EXPECT_EQ(waits, (QList<double>{5, 20}));
    EXPECT_EQ(op.retries.size(), 2);
    // value(1) gives an empty string when there is no second note, so a wrong count fails the
    // check instead of crashing the test.
    EXPECT_TRUE(op.retries.value(1).endsWith(" Ponovni poskus 3 od 3 čez 20 s ..."))
        << op.retries.join('\n').toStdString();
    EXPECT_EQ(op.messages, QStringList{"Napaka povezave" + kConnectionBox +
                                       "Povezave s strežnikom ni mogoče vzpostaviti."});

    // The second half keeps the same retry policy but starts from empty records, so whatever
    // appears in them below comes from the server that answers.
    waits.clear();
    op.retries.clear();
    op.messages.clear();
    notificationAddress = QStringLiteral("drugi@servis.example");
    // This server answers and turns the recipient down with 550. With retries still allowed, no
    // wait and no retry note may follow.
    ASSERT_TRUE(start({"--refuse", "drugi@servis.example"}));
    ASSERT_TRUE(send().ok());
    EXPECT_TRUE(waits.isEmpty());
    EXPECT_TRUE(op.retries.isEmpty());
    EXPECT_EQ(op.messages, QStringList{QStringLiteral(
                               "Strežnik je zavrnil prejemnika sporočila (odgovor 550).")});
}

TEST_F(SmtpNotificationTest, ASilentServerEndsWithinTheLimitWhileTheWindowKeepsWorking)
{
    auto silent = TestServer::start(QStringLiteral("silent_server.py"), {});
    ASSERT_TRUE(silent);
    account.port = QString::number(silent->port());
    // Has to be set before send(), which copies the limits into its options. The server accepts
    // the connection but says nothing, so only this limit ends the attempt.
    limits.totalSeconds = 2;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(send().ok());
    // Wide room above the limit of 2 seconds, so a slow machine does not fail the test while a
    // limit that is ignored still does.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(op.messages, QStringList{"Prekoračen čas" + kConnectionBox +
                                       "Strežnik se ni odzval v predpisanem času."});
    EXPECT_GT(pumped, 10);
}

TEST_F(SmtpNotificationTest, APortThatIsNotANumberIsAnErrorForTheRunAndShowsNothing)
{
    // Text that is no number at all: empty, a number with a letter after it, and a blank. "25a"
    // must not be read as 25.
    for (const QString& port : {QString(), QStringLiteral("25a"), QStringLiteral(" ")}) {
        account.port = port;
        const platform::Status status = send();
        EXPECT_FALSE(status.ok()) << port.toStdString();
    }
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST_F(SmtpNotificationTest, APortOutsideTheRangeIsAConnectionFailure)
{
    // These do parse as numbers but lie outside 1 to 65535, so unlike the texts in the test above
    // they lead to a box and an ok status.
    for (const QString& port : {QStringLiteral("0"), QStringLiteral("70000")}) {
        account.port = port;
        EXPECT_TRUE(send().ok());
    }
    const QString box = "Napaka naslova" + kConnectionBox +
                        "Naslov ali vrata strežnika v podatkih računa niso veljavni.";
    // The messages are not cleared between the two ports, so the same box is expected twice, once
    // for each.
    EXPECT_EQ(op.messages, QStringList({box, box}));
}

} // namespace
