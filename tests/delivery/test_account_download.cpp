#include "tovo/core/InstallSettings.h"
#include "tovo/delivery/AccountData.h"

#include "support_servers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using servertest::readFile;
using servertest::TestCertificates;
using servertest::TestServer;
using servertest::writeFile;

namespace {

const tovo::ScrambleKey kKey{0x5A3C, 0x6F2D, 0x1B47};

// The same constants as kKey, so that text the tests scramble with kKey can be read by a service
// built from these settings.
std::map<std::string, std::string> scrambleValues()
{
    return {
        {"ScrambleSeed", "0x5A3C"}, {"ScrambleMultiplier", "0x6F2D"}, {"ScrambleAddend", "0x1B47"}};
}

// A port on which nothing listens: a server's, after it has stopped.
int closedPort()
{
    auto server = TestServer::start(QStringLiteral("silent_server.py"), {});
    const int port = server ? server->port() : 1;
    return port;
}

// The maker's web service: an HTTPS primary and an HTTPS fallback, each with its own folder
// and request log.
class AccountDownload : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(TestCertificates::get().caCert.isEmpty())
            << "openssl could not make certificates";
    }

    // Options in `extra` follow the standard ones, so a second --cert there has to override the
    // first. A failed start is reported with EXPECT, since ASSERT can't be used in a function that
    // returns a value; callers check the pointer before they use its port.
    std::unique_ptr<TestServer> startPrimary(const QStringList& extra = {})
    {
        QString error;
        auto server = TestServer::start(QStringLiteral("https_server.py"),
                                        QStringList{"--root", dir.filePath("primary"), "--cert",
                                                    TestCertificates::get().serverCert, "--key",
                                                    TestCertificates::get().serverKey, "--log",
                                                    dir.filePath("primary.log")} +
                                            extra,
                                        &error);
        EXPECT_TRUE(server) << error.toStdString();
        return server;
    }

    std::unique_ptr<TestServer> startFallback(const QStringList& extra = {})
    {
        QString error;
        auto server = TestServer::start(QStringLiteral("https_server.py"),
                                        QStringList{"--root", dir.filePath("fallback"), "--cert",
                                                    TestCertificates::get().serverCert, "--key",
                                                    TestCertificates::get().serverKey, "--log",
                                                    dir.filePath("fallback.log")} +
                                            extra,
                                        &error);
        EXPECT_TRUE(server) << error.toStdString();
        return server;
    }

    // A fallbackPort of 0 leaves AccountFallbackUrl out altogether. The two addresses use
    // different folders, /prenos/ and /ftp/, so a reply file must lie under the folder of the
    // server that is meant to serve it.
    tovo::InstallSettings install(int primaryPort, int fallbackPort,
                                  const QString& caBundle = TestCertificates::get().caCert,
                                  const char* fallbackScheme = "https")
    {
        auto values = scrambleValues();
        values["AccountUrl"] =
            QStringLiteral("https://127.0.0.1:%1/prenos/").arg(primaryPort).toStdString();
        if (fallbackPort > 0)
            values["AccountFallbackUrl"] = QStringLiteral("%1://127.0.0.1:%2/ftp/")
                                               .arg(QLatin1String(fallbackScheme))
                                               .arg(fallbackPort)
                                               .toStdString();
        values["CaBundle"] = caBundle.toStdString();
        values["SmtpAccountFile"] = "Qvt.SMTP";
        return tovo::InstallSettings::fromValues(values);
    }

    QString download(const tovo::InstallSettings& settings,
                     const QString& name = QStringLiteral("QVT.FTP"))
    {
        tovo::AccountService service(settings, options, [this] { ++pumped; });
        const auto text = service.downloadAccountText(name);
        EXPECT_TRUE(text.ok()) << text.status().message();
        return text.ok() ? *text : QStringLiteral("<error>");
    }

    // Holds the served folders and the logs, and is removed with the fixture. The servers are
    // locals of the test bodies, so they go before the folder they serve.
    QTemporaryDir dir;
    int pumped = 0;
    // One try of each download, with the delivery's limits.
    tovo::DeliveryOptions options{.retry = {.policy = tovo::RetryPolicy{.tries = 1}}};
};

TEST_F(AccountDownload, PrimaryAnswersWithTheExactUserAgentAndALowerCasedName)
{
    ASSERT_TRUE(writeFile(dir.filePath("primary/prenos/qvt.ftp"), "4A6B"));
    ASSERT_TRUE(writeFile(dir.filePath("fallback/ftp/qvt.ftp"), "FFFF"));
    auto primary = startPrimary();
    auto fallback = startFallback();
    ASSERT_TRUE(primary && fallback);

    EXPECT_EQ(download(install(primary->port(), fallback->port())), QStringLiteral("4A6B"));
    // Compares the entire log, so a second request, another path or any change to the user agent
    // fails.
    EXPECT_EQ(QString::fromUtf8(readFile(dir.filePath("primary.log"))),
              QStringLiteral("GET /prenos/qvt.ftp Mozilla/5.0 (compatible; MSIE 9.0; Windows NT "
                             "6.1; WOW64; Trident/5.0; MAAU)\n"));
    EXPECT_TRUE(readFile(dir.filePath("fallback.log")).isEmpty()) << "the fallback was asked too";
}

struct FallbackCase
{
    const char* name;
    QStringList primaryOptions; // how the primary misbehaves
    bool primaryUntrusted;      // the primary's certificate is from an unknown authority
    bool primaryDown;
};

// WithParamInterface only adds the parameter; TestWithParam would bring in a second testing::Test
// beside the one in AccountDownload.
class PrimaryFails : public AccountDownload, public testing::WithParamInterface<FallbackCase>
{
};

TEST_P(PrimaryFails, TheFallbackAnswers)
{
    const FallbackCase& c = GetParam();
    // The primary's file is good in each case. If its failure were overlooked, for instance by
    // accepting the unknown certificate, the result would be 4A6B instead of 0102.
    ASSERT_TRUE(writeFile(dir.filePath("primary/prenos/qvt.ftp"), "4A6B"));
    ASSERT_TRUE(writeFile(dir.filePath("fallback/ftp/qvt.ftp"), "0102"));
    // An untrusted primary shows a certificate from an authority the bundle does not hold.
    const QStringList untrusted{"--cert", TestCertificates::get().otherServerCert};
    // The untrusted case replaces --cert but keeps --key, so otherServerCert must belong to the
    // same key as serverCert.
    auto primary =
        c.primaryDown
            ? nullptr
            : startPrimary(c.primaryOptions + (c.primaryUntrusted ? untrusted : QStringList()));
    auto fallback = startFallback();
    ASSERT_TRUE(fallback);
    const int primaryPort = primary ? primary->port() : closedPort();

    EXPECT_EQ(download(install(primaryPort, fallback->port())), QStringLiteral("0102"));
    EXPECT_EQ(QString::fromUtf8(readFile(dir.filePath("fallback.log"))).count(u'\n'), 1);
}

// An oversized reply counts as a failure just like a 404 or a refused connection: the fallback is
// asked, and no cut-off text is returned.
INSTANTIATE_TEST_SUITE_P(
    Download, PrimaryFails,
    testing::Values(FallbackCase{"NotFound", {"--status", "/prenos/qvt.ftp=404"}, false, false},
                    FallbackCase{"ServerError", {"--status", "/prenos/qvt.ftp=500"}, false, false},
                    FallbackCase{"UntrustedCertificate", {}, true, false},
                    FallbackCase{"HugeReply", {"--huge", "/prenos/qvt.ftp"}, false, false},
                    FallbackCase{"Unreachable", {}, false, true}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// Unlike the 404 and 500 cases above, a redirection counts as an answer: the status is OK, the
// text is empty and the search ends at the primary.
TEST_F(AccountDownload, ARedirectionIsAnEmptyAnswerAndTheFallbackIsNotAsked)
{
    ASSERT_TRUE(writeFile(dir.filePath("fallback/ftp/qvt.ftp"), "0102"));
    auto primary = startPrimary({"--redirect", "/prenos/qvt.ftp"});
    auto fallback = startFallback();
    ASSERT_TRUE(primary && fallback);
    EXPECT_EQ(download(install(primary->port(), fallback->port())), QString());
    EXPECT_TRUE(readFile(dir.filePath("fallback.log")).isEmpty());
}

TEST_F(AccountDownload, APlainAddressIsAnInstallationErrorAndIsNeverAsked)
{
    ASSERT_TRUE(writeFile(dir.filePath("fallback/ftp/qvt.ftp"), "0102"));
    // A plain-HTTP server at the fallback address: whoever sits on the line could answer
    // there with an account of their own.
    QString error;
    auto plain = TestServer::start(
        QStringLiteral("https_server.py"),
        {"--root", dir.filePath("fallback"), "--log", dir.filePath("fallback.log")}, &error);
    ASSERT_TRUE(plain) << error.toStdString();
    const tovo::InstallSettings settings =
        install(closedPort(), plain->port(), TestCertificates::get().caCert, "http");
    tovo::AccountService service(settings, options);
    const auto text = service.downloadAccountText(QStringLiteral("qvt.ftp"));
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.status().message().find("AccountFallbackUrl"), std::string::npos)
        << text.status().message();
    EXPECT_NE(text.status().message().find("https://"), std::string::npos);
    EXPECT_TRUE(readFile(dir.filePath("fallback.log")).isEmpty()) << "the plain address was asked";
}

TEST_F(AccountDownload, BothDownGivesTheEmptyTextAtOnce)
{
    QElapsedTimer timer;
    timer.start();
    // The time covers closedPort as well, which starts and stops a server for each of the two
    // ports. Refused connections fail at once, so five seconds leave room for that and still catch
    // a long wait.
    EXPECT_EQ(download(install(closedPort(), closedPort())), QString());
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(AccountDownload, NoFallbackConfiguredMeansOnlyThePrimaryIsAsked)
{
    auto primary = startPrimary({"--status", "/prenos/qvt.ftp=503"});
    ASSERT_TRUE(primary);
    EXPECT_EQ(download(install(primary->port(), 0)), QString());
}

TEST_F(AccountDownload, ASilentServerEndsWithinTheLimitAndTheWindowKeepsProcessingEvents)
{
    auto silent = TestServer::start(QStringLiteral("silent_server.py"), {});
    ASSERT_TRUE(silent);
    const tovo::InstallSettings settings = install(silent->port(), 0);
    options.accountLimits.totalSeconds = 2;
    tovo::AccountService service(settings, options, [this] { ++pumped; });
    QElapsedTimer timer;
    timer.start();
    const auto text = service.downloadAccountText(QStringLiteral("qvt.ftp"));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, QString());
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_GE(timer.elapsed(), 1500);
    // The wait of about two seconds let the window process its events many times.
    EXPECT_GT(pumped, 10);
}

// A service that answers but sends its account one byte a second is slow, not wrong: each
// limit ends the request as a time-out, which may pass, so the download is tried again and
// the service does not count as having answered.
struct SlowServiceCase
{
    const char* name;
    tovo::NetworkLimits limits;
};

void PrintTo(const SlowServiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class SlowService : public AccountDownload, public testing::WithParamInterface<SlowServiceCase>
{
};

TEST_P(SlowService, IsATimeOutThatIsTriedAgain)
{
    ASSERT_TRUE(writeFile(dir.filePath("primary/prenos/qvt.ftp"), "4A6B"));
    auto primary = startPrimary({"--drip", "/prenos/qvt.ftp"});
    ASSERT_TRUE(primary);
    const tovo::InstallSettings settings = install(primary->port(), 0);
    options.accountLimits = GetParam().limits;
    options.retry.policy = tovo::RetryPolicy{.tries = 2};
    QList<double> waits;
    options.retry.wait = [&waits](double seconds) { waits << seconds; };
    QStringList announced;
    tovo::AccountService service(settings, options, {},
                                 [&announced](const QString& line) { announced << line; });
    tovo::FtpAccount account{"old user", "old password", "old.host", "21", "old/root"};
    ASSERT_TRUE(service.fetchFtpAccount(account).ok());
    EXPECT_EQ(account.host, QString());
    EXPECT_EQ(service.lastFailure().kind, tovo::NetErrorKind::TimedOut);
    EXPECT_FALSE(service.answered());
    EXPECT_EQ(service.tries(), 2);
    EXPECT_TRUE(service.retriesUsedUp());
    EXPECT_EQ(waits.size(), 1);
    EXPECT_EQ(announced.join(u'|').toStdString(),
              "Strežnik se ni odzval v predpisanem času. Ponovni poskus 2 od 2 čez 0 s ...");
}

INSTANTIATE_TEST_SUITE_P(Download, SlowService,
                         testing::Values(SlowServiceCase{"OverallLimit",
                                                         {.connectSeconds = 2, .totalSeconds = 2}},
                                         SlowServiceCase{"LowSpeedLimit",
                                                         {.connectSeconds = 2,
                                                          .totalSeconds = 0,
                                                          .stallSeconds = 1,
                                                          .lowSpeedBytes = 100}}),
                         [](const testing::TestParamInfo<SlowServiceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AccountDownload, AnUnreadableCaBundleIsAnInstallationErrorThatNamesTheFile)
{
    const tovo::InstallSettings settings = install(closedPort(), 0, dir.filePath("missing.pem"));
    tovo::AccountService service(settings, options);
    const auto text = service.downloadAccountText(QStringLiteral("qvt.ftp"));
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.status().message().find("missing.pem"), std::string::npos);
}

// The reply bodies of the edge cases, through fetchFtpAccount with the test key.
struct BodyCase
{
    const char* name;
    QByteArray body;
    QString expectedServer;
    QString expectedUser;
};

class FtpAccountBody : public AccountDownload, public testing::WithParamInterface<BodyCase>
{
};

TEST_P(FtpAccountBody, FillsTheAccountAsTheReplyGives)
{
    const BodyCase& c = GetParam();
    ASSERT_TRUE(writeFile(dir.filePath("primary/prenos/qvt.ftp"), c.body));
    auto primary = startPrimary();
    ASSERT_TRUE(primary);
    const tovo::InstallSettings settings = install(primary->port(), 0);
    tovo::AccountService service(settings, options);
    tovo::FtpAccount account{"old user", "old password", "old.host", "21", "old/root"};
    ASSERT_TRUE(service.fetchFtpAccount(account).ok());
    EXPECT_EQ(account.host, c.expectedServer);
    EXPECT_EQ(account.user, c.expectedUser);
}

const QByteArray kFullAccount =
    tovo::scrambleBytes("ftp.example.test;user;secret;2121;", kKey).toLatin1();
// "41" unscrambles to one byte; the line feed after it is the odd character, ignored.
const QString kOneByte = tovo::unscrambleText(QStringLiteral("41"), kKey);

// For "41" the register's first high byte is 0x5A, so 0x41 XOR 0x5A = 0x1B becomes the host, and
// with no semicolon in the text the user is emptied. In the \r\n row the last pair is not
// hexadecimal, so the whole text is empty and both fields with it. An empty body is a case of its
// own: the host is emptied, but the user stays.
INSTANTIATE_TEST_SUITE_P(
    Download, FtpAccountBody,
    testing::Values(BodyCase{"Scrambled", kFullAccount, "ftp.example.test", "user"},
                    BodyCase{"LowerCaseDigits", kFullAccount.toLower(), "ftp.example.test", "user"},
                    BodyCase{"OddLengthWithLineFeed", "41\n", kOneByte, ""},
                    BodyCase{"EndsInCarriageReturnLineFeed", kFullAccount + "\r\n", "", ""},
                    BodyCase{"EmptyBody", "", "", "old user"}),
    [](const testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

} // namespace
