// Every request of a delivery through the installation's proxy: real proxies from Debian's
// packages (tinyproxy for HTTP with CONNECT tunnels, microsocks for SOCKS5) between the
// program and the real servers (the account service over HTTPS, pyftpdlib with and without
// TLS, aiosmtpd with STARTTLS), all on 127.0.0.1.

#include "ftp_upload_fixture.h"
#include "smtp_support.h"
#include "tovo/delivery/AccountData.h"

#include <QDir>

#include <optional>
#include <utility>

namespace {

using servertest::ProxyDaemon;
using servertest::readFile;
using servertest::writeFile;
using testsupport::RecordingRunOperator;
using tovo::NetErrorKind;

const QString kSmtpUser = QStringLiteral("obvescevalec");
const QString kSmtpPassword = QStringLiteral("Skrivno-geslo 7");
const QString kProxyUser = QStringLiteral("pisarna");
const QString kProxyPassword = QStringLiteral("Proxy-geslo-3");
const QString kSentTo =
    QStringLiteral("Obvestilo o prepisu podatkov je bilo poslano po elektronski pošti na naslov ");

enum class Operation
{
    AccountDownload,
    FtpUpload,
    FtpsUpload,
    SmtpNotification,
};

const char* nameOf(Operation operation)
{
    switch (operation) {
    case Operation::AccountDownload:
        return "account download";
    case Operation::FtpUpload:
        return "FTP upload";
    case Operation::FtpsUpload:
        return "FTPS upload";
    case Operation::SmtpNotification:
        break;
    }
    return "SMTP notification";
}

enum class Proxy
{
    TinyproxyOpen,
    TinyproxyWebPortOnly, // CONNECT to the account service's port alone, as "ConnectPort 443"
    TinyproxyLogin,       // BasicAuth
    MicrosocksOpen,
    MicrosocksLogin,
    Unreachable, // nothing listens where the proxy should be
};

struct ProxyCase
{
    const char* name;
    Proxy proxy;
    QString user; // the login the program gives the proxy
    QString password;
    // What each operation ends in: None delivered, otherwise the kind whose text the clerk
    // reads. In the order of Operation.
    NetErrorKind outcome[4];
};

class ProxyDelivery : public uploadtest::FtpUploadTest
{
protected:
    void SetUp() override
    {
        FtpUploadTest::SetUp();
        ASSERT_TRUE(servertest::pythonHas(QStringLiteral("aiosmtpd")));
        QDir().mkpath(dir.filePath("ftp/SERVIS1"));
        uploadtest::ServerOptions servers;
        servers.ftp = QStringList{"--tls", "offer"};
        ASSERT_NO_FATAL_FAILURE(startServers(servers));
        QString error;
        smtp = smtptest::startSmtp({"--starttls", "--user", kSmtpUser, "--password", kSmtpPassword},
                                   dir.filePath(QStringLiteral("mail")), &error);
        ASSERT_TRUE(smtp) << error.toStdString();
        ASSERT_TRUE(
            writeFile(dir.filePath("web/prenos/obvestila.smtp"),
                      tovo::scrambleBytes(QStringList{"127.0.0.1", kSmtpUser, kSmtpPassword,
                                                      QString::number(smtp->port()), "3", "2"}
                                              .join(QChar(1))
                                              .toUtf8(),
                                          uploadtest::kKey)
                          .toLatin1()));
    }

    // The proxy of `kind`, started in a folder of its own; its address in `url`.
    ProxyDaemon startProxy(Proxy kind)
    {
        const QString folder = dir.filePath(QStringLiteral("proxy%1").arg(++proxies));
        QDir().mkpath(folder);
        QString error;
        ProxyDaemon proxy;
        switch (kind) {
        case Proxy::TinyproxyOpen:
            proxy = servertest::startTinyproxy(folder, {}, &error);
            break;
        case Proxy::TinyproxyWebPortOnly:
            proxy = servertest::startTinyproxy(
                folder, {QStringLiteral("ConnectPort %1").arg(web->port())}, &error);
            break;
        case Proxy::TinyproxyLogin:
            proxy = servertest::startTinyproxy(
                folder, {QStringLiteral("BasicAuth %1 %2").arg(kProxyUser, kProxyPassword)},
                &error);
            break;
        case Proxy::MicrosocksOpen:
            proxy = servertest::startMicrosocks({}, {}, &error);
            break;
        case Proxy::MicrosocksLogin:
            proxy = servertest::startMicrosocks(kProxyUser, kProxyPassword, &error);
            break;
        case Proxy::Unreachable:
            proxy.url = QStringLiteral("http://127.0.0.1:%1").arg(servertest::freePort());
            return proxy;
        }
        EXPECT_TRUE(proxy.server) << error.toStdString();
        return proxy;
    }

    tovo::DeliveryOptions options(const tovo::ProxyPolicy& proxy) const
    {
        tovo::DeliveryOptions made;
        made.ftpLimits = {10, 60, 30};
        made.accountLimits = {10, 30, 0};
        made.smtpLimits = {10, 30, 0};
        made.retry.policy = tovo::RetryPolicy{.tries = 1};
        made.proxy = proxy;
        return made;
    }

    tovo::InstallSettings settings(const char* ftpTls) const
    {
        return install(ftpTls, {{"SmtpAccountFile", "Obvestila.SMTP"},
                                {"SenderAddress", "obvestila@karven.example"}});
    }

    // Performs `operation` through `proxy`: the kind it failed with as far as the clerk can
    // tell (None when it delivered), and in `told` everything the clerk read.
    NetErrorKind perform(Operation operation, const tovo::ProxyPolicy& proxy, QString& told)
    {
        RecordingRunOperator recorder;
        const tovo::DeliveryOptions made = options(proxy);
        if (operation == Operation::AccountDownload) {
            const tovo::InstallSettings install = settings("off");
            tovo::AccountService service(install, made);
            const platform::Result<QString> text = service.downloadAccountText("QVT.FTP");
            EXPECT_TRUE(text.ok()) << text.status().message();
            if (text.ok() && *text == scrambledAccount)
                return NetErrorKind::None;
            told = tovo::describeNetError(service.lastFailure());
            return service.lastFailure().kind;
        }

        const tovo::InstallSettings install =
            settings(operation == Operation::FtpsUpload ? "require" : "off");
        tovo::TransferSession session(install);
        session.run.companyName = QByteArray("Firma d.o.o.");
        session.run.endDateText = QStringLiteral("31.12.2025");
        const QString notificationAddress = QStringLiteral("racunovodja@servis.example");
        tovo::TransferDelivery delivery(recorder, session, made, false, QString());
        bool delivered = false;
        QString status;
        if (operation == Operation::SmtpNotification) {
            const tovo::NotificationOutcome sent = delivery.notify(QString(), notificationAddress);
            status = QString::fromStdString(sent.error.message());
            delivered = sent.error.ok() && sent.sent &&
                        recorder.messages.contains(kSentTo + notificationAddress + u'.');
        } else {
            const tovo::UploadOutcome uploaded = delivery.upload(
                tovo::scrambleBytes(uploadtest::kService.toUtf8(), uploadtest::kKey), archive,
                uploadtest::kRemote, QString::fromLatin1(archiveSha256));
            status = QString::fromStdString(uploaded.error.message());
            delivered = uploaded.error.ok() && uploaded.confirmed;
        }
        told = recorder.everything() + u'\n' + status;
        if (delivered)
            return NetErrorKind::None;
        // The kind whose text the clerk was given.
        for (const NetErrorKind kind :
             {NetErrorKind::ProxyUnreachable, NetErrorKind::ProxyRefused,
              NetErrorKind::ProxyLoginDenied, NetErrorKind::Connect, NetErrorKind::LoginDenied,
              NetErrorKind::ConnectionLost, NetErrorKind::TimedOut})
            if (told.contains(tovo::describeNetError({kind})))
                return kind;
        return NetErrorKind::Other;
    }

    std::unique_ptr<servertest::TestServer> smtp;
    int proxies = 0;
};

TEST_F(ProxyDelivery, EveryRequestGoesThroughTheProxyOrTellsWhyItCannot)
{
    using K = NetErrorKind;
    constexpr K ok = K::None;
    const ProxyCase cases[] = {
        {"tinyproxy", Proxy::TinyproxyOpen, {}, {}, {ok, ok, ok, ok}},
        // An office proxy that tunnels to the web's port alone: the account comes, the FTP and
        // SMTP servers are refused.
        {"tinyproxy web port only",
         Proxy::TinyproxyWebPortOnly,
         {},
         {},
         {ok, K::ProxyRefused, K::ProxyRefused, K::ProxyRefused}},
        {"tinyproxy login", Proxy::TinyproxyLogin, kProxyUser, kProxyPassword, {ok, ok, ok, ok}},
        {"tinyproxy wrong password",
         Proxy::TinyproxyLogin,
         kProxyUser,
         QStringLiteral("falsch"),
         {K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied}},
        {"tinyproxy without a login",
         Proxy::TinyproxyLogin,
         {},
         {},
         {K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied}},
        {"microsocks", Proxy::MicrosocksOpen, {}, {}, {ok, ok, ok, ok}},
        {"microsocks login", Proxy::MicrosocksLogin, kProxyUser, kProxyPassword, {ok, ok, ok, ok}},
        {"microsocks wrong password",
         Proxy::MicrosocksLogin,
         kProxyUser,
         QStringLiteral("falsch"),
         {K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied}},
        {"microsocks without a login",
         Proxy::MicrosocksLogin,
         {},
         {},
         {K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied, K::ProxyLoginDenied}},
        {"no proxy listening",
         Proxy::Unreachable,
         {},
         {},
         {K::ProxyUnreachable, K::ProxyUnreachable, K::ProxyUnreachable, K::ProxyUnreachable}},
    };
    int delivered = 0;
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyDaemon proxy = startProxy(c.proxy);
        ASSERT_FALSE(proxy.url.isEmpty());
        const tovo::ProxyPolicy policy{tovo::ProxyMode::Url, proxy.url, c.user, c.password};
        for (const Operation operation : {Operation::AccountDownload, Operation::FtpUpload,
                                          Operation::FtpsUpload, Operation::SmtpNotification}) {
            SCOPED_TRACE(nameOf(operation));
            QString told;
            const NetErrorKind expected = c.outcome[static_cast<int>(operation)];
            EXPECT_EQ(perform(operation, policy, told), expected) << told.toStdString();
            if (expected == ok)
                ++delivered;
            // Neither the proxy's login nor the servers' accounts reach the clerk.
            for (const QString& secret :
                 {kProxyPassword, kProxyUser, uploadtest::kPassword, kSmtpPassword, proxy.url})
                EXPECT_FALSE(told.contains(secret)) << secret.toStdString();
        }
    }
    // Every delivered archive and notification arrived; none came in directly while the
    // proxies refused (the servers saw exactly the delivered ones).
    const auto mails = smtptest::receivedMails(dir.filePath(QStringLiteral("mail")));
    int notifications = 0;
    for (const ProxyCase& c : cases)
        notifications += c.outcome[3] == NetErrorKind::None ? 1 : 0;
    EXPECT_EQ(mails.size(), notifications);
    EXPECT_GT(delivered, 0);
}

// tinyproxy tunnels each connection: the FTP login and every FTP command travel inside
// CONNECT, never as a request of the proxy's own ("PUT ftp://user:password@...").
TEST_F(ProxyDelivery, TheFtpLoginTravelsInsideATunnelThatTheProxyOnlyConnects)
{
    const ProxyDaemon proxy = startProxy(Proxy::TinyproxyOpen);
    ASSERT_TRUE(proxy.server);
    QString told;
    ASSERT_EQ(perform(Operation::FtpUpload,
                      tovo::ProxyPolicy{tovo::ProxyMode::Url, proxy.url, {}, {}}, told),
              NetErrorKind::None)
        << told.toStdString();
    const QString log = QString::fromUtf8(readFile(dir.filePath("proxy1/tinyproxy.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(ftp->port())))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("ftp://"))) << log.toStdString();
    EXPECT_FALSE(log.contains(uploadtest::kPassword)) << log.toStdString();
}

// Proxy=system outside Windows: the environment's proxy variables, as curl reads them, and
// still a tunnel for every protocol.
TEST_F(ProxyDelivery, TheSystemsProxyHereIsTheEnvironmentsAndStillATunnel)
{
    const ProxyDaemon proxy = startProxy(Proxy::TinyproxyOpen);
    ASSERT_TRUE(proxy.server);
    // The variables as the test found them come back whatever the outcome.
    struct Environment
    {
        QList<std::pair<QByteArray, std::optional<QByteArray>>> saved;
        void set(const char* name, const std::optional<QByteArray>& value)
        {
            saved.append({name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt});
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        ~Environment()
        {
            for (const auto& [name, value] : saved)
                value ? qputenv(name.constData(), *value) : qunsetenv(name.constData());
        }
    } environment;
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy"})
        environment.set(name, proxy.url.toUtf8());
    for (const char* name : {"no_proxy", "NO_PROXY", "HTTPS_PROXY", "ALL_PROXY", "FTP_PROXY"})
        environment.set(name, std::nullopt);

    for (const Operation operation :
         {Operation::AccountDownload, Operation::FtpUpload, Operation::SmtpNotification}) {
        SCOPED_TRACE(nameOf(operation));
        QString told;
        EXPECT_EQ(perform(operation, tovo::ProxyPolicy{tovo::ProxyMode::System, {}, {}, {}}, told),
                  NetErrorKind::None)
            << told.toStdString();
    }
    const QString log = QString::fromUtf8(readFile(dir.filePath("proxy1/tinyproxy.log")));
    for (const int port : {web->port(), ftp->port(), smtp->port()})
        EXPECT_TRUE(log.contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(port)))
            << port << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("ftp://"))) << log.toStdString();
}

} // namespace
