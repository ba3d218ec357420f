#include "tovo/net/SystemProxy.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <windows.h>
#include <winhttp.h>

#include <memory>

namespace tovo::curl {

namespace {

// How long the search for a configuration script (WPAD) and its download may take, in ms.
constexpr int kScriptMilliseconds = 10000;

struct GlobalText
{
    void operator()(wchar_t* text) const
    {
        if (text != nullptr)
            GlobalFree(text);
    }
};
using OwnedText = std::unique_ptr<wchar_t, GlobalText>;

struct InternetClose
{
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetClose>;

QString text(const wchar_t* value)
{
    return value == nullptr ? QString() : QString::fromWCharArray(value);
}

// A proxy and its exceptions as WinHTTP gives them.
struct Named
{
    QString proxy;  // "host:port", "http=host:port;https=host:port;socks=host:port" ...
    QString bypass; // "*.example.com;10.*;<local>" ...
};

QStringList items(const QString& list)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return list.split(separators, Qt::SkipEmptyParts);
}

// Whether `host` is one of the exceptions of the bypass list.
bool bypassed(const QString& host, const QString& bypass)
{
    for (QString pattern : items(bypass)) {
        if (pattern.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            if (!host.contains(u'.') && !host.contains(u':'))
                return true;
            continue;
        }
        if (const qsizetype scheme = pattern.indexOf(QLatin1String("://")); scheme >= 0)
            pattern = pattern.mid(scheme + 3);
        // "*" stands for any text, also one with dots ("*.example.com", "10.*").
        QString expression = QRegularExpression::escape(pattern);
        expression.replace(QLatin1String("\\*"), QLatin1String(".*"));
        expression.replace(QLatin1String("\\?"), QLatin1String("."));
        const QRegularExpression match(QRegularExpression::anchoredPattern(expression),
                                       QRegularExpression::CaseInsensitiveOption);
        if (match.match(host).hasMatch())
            return true;
    }
    return false;
}

// The entry of a proxy list for `scheme`: the one named for its protocol, else one for all
// protocols, else a SOCKS proxy; empty when the list names none of these (direct).
QByteArray pick(const QString& list, const QString& scheme)
{
    QString protocol = scheme;
    if (scheme == u"ftps")
        protocol = QStringLiteral("ftp");
    QString forProtocol, forAll, socks;
    for (const QString& entry : items(list)) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0) {
            if (forAll.isEmpty())
                forAll = entry;
            continue;
        }
        const QString key = entry.left(equals).toLower();
        const QString value = entry.mid(equals + 1);
        if (key == protocol && forProtocol.isEmpty())
            forProtocol = value;
        else if (key == u"socks" && socks.isEmpty())
            socks = value;
    }
    const auto address = [](const QString& entry, const char* defaultScheme) {
        return (entry.contains(QLatin1String("://")) ? entry : QLatin1String(defaultScheme) + entry)
            .toUtf8();
    };
    if (!forProtocol.isEmpty())
        return address(forProtocol, "http://");
    if (!forAll.isEmpty())
        return address(forAll, "http://");
    if (!socks.isEmpty())
        return address(socks, "socks4://"); // Internet Options' SOCKS proxy speaks SOCKS 4
    return QByteArray();
}

// The proxy for `url` that an automatic configuration (a script's address, detection, or
// both) gives; nothing when none could be found or run.
std::optional<Named> fromScript(const QString& url, const QString& scriptUrl, bool detect)
{
    Internet session(WinHttpOpen(L"tovo", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return std::nullopt;
    WinHttpSetTimeouts(session.get(), kScriptMilliseconds, kScriptMilliseconds, kScriptMilliseconds,
                       kScriptMilliseconds);
    const std::wstring script = scriptUrl.toStdWString();
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!scriptUrl.isEmpty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    }
    // A script that needs the user's login to be fetched gets it, as the browser would.
    options.fAutoLogonIfChallenged = TRUE;
    const std::wstring target = url.toStdWString();
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session.get(), target.c_str(), &options, &info))
        return std::nullopt;
    const OwnedText proxy(info.lpszProxy);
    const OwnedText bypass(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY)
        return Named{};
    return Named{text(proxy.get()), text(bypass.get())};
}

// What the user's Internet Options name for `url`: the answer of a configuration script
// (given or detected) when one was found, else the fixed proxy; else what the machine's
// WinHTTP setting (netsh winhttp) names.
Named namedFor(const QUrl& url)
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&user)) {
        const OwnedText scriptUrl(user.lpszAutoConfigUrl);
        const OwnedText proxy(user.lpszProxy);
        const OwnedText bypass(user.lpszProxyBypass);
        if (user.fAutoDetect || scriptUrl) {
            // A script decides by the address; it is asked with the request's own address
            // first, and with the https form of the same server when it takes http and https
            // addresses only.
            std::optional<Named> found =
                fromScript(url.toString(), text(scriptUrl.get()), user.fAutoDetect != FALSE);
            if (!found && url.scheme() != u"http" && url.scheme() != u"https") {
                QUrl asHttps(url);
                asHttps.setScheme(QStringLiteral("https"));
                found = fromScript(asHttps.toString(), text(scriptUrl.get()),
                                   user.fAutoDetect != FALSE);
            }
            if (found)
                return *found;
        }
        // No script, or none found (detection is on by default and finds none in most
        // offices): the fixed proxy, when there is one.
        if (proxy)
            return Named{text(proxy.get()), text(bypass.get())};
    }
    WINHTTP_PROXY_INFO machine{};
    if (!WinHttpGetDefaultProxyConfiguration(&machine))
        return Named{};
    const OwnedText proxy(machine.lpszProxy);
    const OwnedText bypass(machine.lpszProxyBypass);
    if (machine.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY)
        return Named{};
    return Named{text(proxy.get()), text(bypass.get())};
}

} // namespace

std::optional<QByteArray> systemProxyFor(const QByteArray& server)
{
    const QUrl url(QString::fromUtf8(server));
    const QString host = url.host().toLower();
    // The computer itself is never reached through a proxy.
    if (host == u"localhost" || host == u"127.0.0.1" || host == u"::1")
        return QByteArray();
    const Named named = namedFor(url);
    if (named.proxy.isEmpty() || bypassed(host, named.bypass))
        return QByteArray();
    return pick(named.proxy, url.scheme().toLower());
}

} // namespace tovo::curl
