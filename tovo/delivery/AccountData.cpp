#include "tovo/delivery/AccountData.h"

#include "platform/CodePage.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/net/HttpGet.h"

namespace tovo {

namespace {

// The web service answers this client only, which it knows by this user agent.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)";

const QString kFtpAccountFile = QStringLiteral("qvt.ftp");

// An account file is a few hundred bytes; anything near this size is not one.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

constexpr QChar kFtpSeparator = u';';
constexpr QChar kSmtpSeparator = QChar(0x0001);

// The body of one GET; nothing when the request failed in any way. `answered` is set when a
// server gave an HTTP reply that a new try would not change: a reply cut short by a fault
// that may pass (a service that drips until the limit, a dropped line) is none. A failed
// Result only when the installation's CA bundle cannot be read.
platform::Result<std::optional<QByteArray>>
getOnce(const QString& url, const InstallSettings& install, const DeliveryOptions& options,
        const EventPump& pump, bool& answered, NetError& failure)
{
    HttpGet request;
    request.url = url;
    request.limits = options.accountLimits;
    request.tls = TlsPolicy{install.caBundle()};
    request.proxy = options.proxy;
    request.userAgent = kUserAgent;
    request.sizeCap = kMaxReplyBytes;
    const platform::Result<HttpReply> reply = httpGet(request, pump);
    if (!reply)
        return reply.status();
    answered = answered || (reply->status > 0 && !mayPass(reply->error));
    failure = reply->error;
    const std::optional<QByteArray> failed;
    if (reply->error.failed())
        return failed;
    if (reply->status >= 300 && reply->status < 400)
        return std::optional<QByteArray>(QByteArray()); // a redirection: an answer without a body
    if (reply->status < 200 || reply->status >= 300)
        return failed;
    return std::optional<QByteArray>(reply->body);
}

} // namespace

void setFtpAccount(FtpAccount& account, const QString& plain)
{
    account.host = accountField(plain, kFtpSeparator, 1);
    account.user = accountField(plain, kFtpSeparator, 2);
    account.password = accountField(plain, kFtpSeparator, 3);
    account.port = accountField(plain, kFtpSeparator, 4);
    account.folder = accountField(plain, kFtpSeparator, 5);
}

platform::Status setSmtpAccount(SmtpAccount& account, const QString& plain)
{
    account.host = accountField(plain, kSmtpSeparator, 1);
    account.user = accountField(plain, kSmtpSeparator, 2);
    account.password = accountField(plain, kSmtpSeparator, 3);
    account.port = accountField(plain, kSmtpSeparator, 4);
    const auto mode = accountInteger(accountField(plain, kSmtpSeparator, 5),
                                     QStringLiteral("Način šifriranja računa SMTP"));
    if (!mode)
        return mode.status();
    account.encryption = *mode;
    const auto version = accountInteger(accountField(plain, kSmtpSeparator, 6),
                                        QStringLiteral("Različica TLS računa SMTP"));
    if (!version)
        return version.status();
    account.tlsVersion = *version;
    return {};
}

AccountService::AccountService(const InstallSettings& install, const DeliveryOptions& options,
                               EventPump pump, RetryAnnounce announce)
    : m_install(install), m_options(options), m_pump(std::move(pump)),
      m_announce(std::move(announce))
{
}

platform::Result<QString> AccountService::downloadAccountText(const QString& fileName)
{
    // Both addresses are checked before either is asked: an installation that names a plain
    // address is refused whatever the primary would answer.
    const platform::Result<QString> primary = m_install.accountUrl();
    if (!primary)
        return primary.status();
    const platform::Result<QString> fallback = m_install.accountFallbackUrl();
    if (!fallback)
        return fallback.status();
    const QString name = fileName.toLower();
    RetryRun tries(m_options.retry, m_announce, m_pump);
    platform::Result<std::optional<QByteArray>> body = std::optional<QByteArray>();
    for (;;) {
        m_answered = false;
        NetError failure;
        body = getOnce(*primary + name, m_install, m_options, m_pump, m_answered, failure);
        if (!body)
            return body.status();
        if (!*body && !fallback->isEmpty()) {
            body = getOnce(*fallback + name, m_install, m_options, m_pump, m_answered, failure);
            if (!body)
                return body.status();
        }
        // An address that answered at all is no fault of the line: a new try would get
        // the same answer.
        m_lastFailure = failure;
        if (*body || m_answered || !tries.again(failure))
            break;
    }
    m_tries = tries.tries();
    m_retriesUsedUp = tries.usedUp();
    if (!*body || (*body)->isEmpty())
        return QString();
    const QByteArray& bytes = **body;
    return QString::fromStdString(platform::CodePage::ansi().toUtf8(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

platform::Result<std::optional<QString>> AccountService::unscrambled(const QString& fileName)
{
    const platform::Result<ScrambleKey> key = m_install.scrambleKey();
    if (!key)
        return key.status();
    const platform::Result<QString> text = downloadAccountText(fileName);
    if (!text)
        return text.status();
    if (text->isEmpty())
        return std::optional<QString>();
    // A reply that does not unscramble gives the empty plain text: every field then empty.
    return std::optional<QString>(unscrambleText(*text, *key));
}

platform::Status AccountService::fetchFtpAccount(FtpAccount& account)
{
    account.host.clear();
    const auto plain = unscrambled(kFtpAccountFile);
    if (!plain)
        return plain.status();
    if (*plain)
        setFtpAccount(account, **plain);
    return {};
}

platform::Status AccountService::fetchSmtpAccount(SmtpAccount& account)
{
    const platform::Result<QString> file = m_install.smtpAccountFile();
    if (!file)
        return file.status();
    return fetchSmtpAccount(account, *file);
}

platform::Status AccountService::fetchSmtpAccount(SmtpAccount& account, const QString& fileName)
{
    const auto plain = unscrambled(fileName);
    if (!plain)
        return plain.status();
    if (!*plain)
        return {}; // nothing downloaded: the account of an earlier notification stays
    return setSmtpAccount(account, **plain);
}

} // namespace tovo
