#include "tovo/net/CurlEasy.h"

#include "tovo/net/SystemProxy.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tovo::curl {

namespace {

// How long one wait for the network may last before the window gets its turn again.
constexpr int kPumpMilliseconds = 40;

// OpenSSL's words for a handshake that found no common TLS version: the server's alert
// (it offers nothing as new as we allow), or our refusal of the version it chose.
bool isOutdatedTls(const char* errorText)
{
    return std::strstr(errorText, "alert protocol version") != nullptr ||
           std::strstr(errorText, "unsupported protocol") != nullptr;
}

// The TCP ports an address may name.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendToSink(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (sink->data.size() + static_cast<qsizetype>(bytes) > sink->cap) {
        sink->overflow = true;
        return 0; // ends the request with CURLE_WRITE_ERROR
    }
    sink->data.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const auto bytes = static_cast<qint64>(size * count);
    if (sink->written + bytes > sink->cap) {
        sink->overflow = true;
        return 0;
    }
    if (sink->file.write(data, bytes) != bytes) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += bytes;
    return size * count;
}

// A request moves its data one way, so the sums are the bytes of its one transfer.
int reportProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                   curl_off_t upNow)
{
    auto* progress = static_cast<TransferProgress*>(user);
    return (*progress)(static_cast<qint64>(downNow + upNow),
                       static_cast<qint64>(downTotal + upTotal))
               ? 0
               : 1;
}

QByteArray readWhole(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// The authorities of the bundle file curl was built with, as PEM text; empty without one.
QByteArray builtInAuthorities()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->cainfo == nullptr)
        return {};
    bool ok = false;
    return readWhole(QString::fromLocal8Bit(info->cainfo), &ok);
}

long sslVersion(TlsVersion minimum)
{
    switch (minimum) {
    case TlsVersion::V1_0:
        return CURL_SSLVERSION_TLSv1_0;
    case TlsVersion::V1_1:
        return CURL_SSLVERSION_TLSv1_1;
    case TlsVersion::V1_2:
        break;
    }
    return CURL_SSLVERSION_TLSv1_2;
}

} // namespace

bool append(List& list, const QByteArray& line)
{
    curl_slist* head = curl_slist_append(list.get(), line.constData());
    if (head && !list)
        list.reset(head);
    return head != nullptr;
}

NetErrorKind errorKind(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return NetErrorKind::None;
    case CURLE_FAILED_INIT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
        return NetErrorKind::Setup;
    case CURLE_COULDNT_RESOLVE_HOST:
        return NetErrorKind::Resolve;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NetErrorKind::ProxyUnreachable;
    case CURLE_COULDNT_CONNECT:
        return NetErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return NetErrorKind::TimedOut;
    case CURLE_LOGIN_DENIED:
        return NetErrorKind::LoginDenied;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return NetErrorKind::CertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return NetErrorKind::TlsHandshake;
    case CURLE_USE_SSL_FAILED:
        return NetErrorKind::TlsUnavailable;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return NetErrorKind::ConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return NetErrorKind::UnexpectedReply;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND: // 550 to RETR: no such file, or none for this user
        return NetErrorKind::AccessDenied;
    case CURLE_UPLOAD_FAILED:
        return NetErrorKind::UploadRefused;
    case CURLE_QUOTE_ERROR:
        return NetErrorKind::CommandRefused;
    case CURLE_READ_ERROR:
        return NetErrorKind::ReadFailed;
    case CURLE_WRITE_ERROR:
        return NetErrorKind::ReplyTooLarge;
    case CURLE_HTTP_RETURNED_ERROR:
        return NetErrorKind::HttpError;
    case CURLE_ABORTED_BY_CALLBACK:
        return NetErrorKind::Cancelled;
    case CURLE_OUT_OF_MEMORY:
        return NetErrorKind::OutOfMemory;
    default:
        return NetErrorKind::Other;
    }
}

namespace {

// A SOCKS proxy's failure (CURLE_PROXY) by what it said.
NetErrorKind socksErrorKind(long socksError)
{
    switch (static_cast<CURLproxycode>(socksError)) {
    case CURLPX_NO_AUTH: // no login offered that the proxy takes
    case CURLPX_USER_REJECTED:
    case CURLPX_LONG_USER:
    case CURLPX_LONG_PASSWD:
    case CURLPX_SEND_AUTH:
    case CURLPX_RECV_AUTH:
        return NetErrorKind::ProxyLoginDenied;
    case CURLPX_REPLY_NOT_ALLOWED:
    case CURLPX_REQUEST_FAILED:
        return NetErrorKind::ProxyRefused;
    case CURLPX_REPLY_CONNECTION_REFUSED:
    case CURLPX_REPLY_HOST_UNREACHABLE:
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
    case CURLPX_REPLY_TTL_EXPIRED:
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        return NetErrorKind::Connect; // the proxy could not reach the server
    case CURLPX_RESOLVE_HOST:
        return NetErrorKind::Resolve;
    case CURLPX_CLOSED:
    case CURLPX_RECV_CONNECT:
    case CURLPX_RECV_REQACK:
    case CURLPX_RECV_ADDRESS:
    case CURLPX_SEND_CONNECT:
    case CURLPX_SEND_REQUEST:
        return NetErrorKind::ConnectionLost;
    default:
        return NetErrorKind::UnexpectedReply;
    }
}

// The HTTP status of a proxy that would not reach the server for us: 407 asks for a login,
// and some proxies (tinyproxy) refuse a wrong one with 401.
constexpr long kProxyAuthenticationRequired = 407;
constexpr long kUnauthorized = 401;
constexpr long kFirstClientError = 400;
constexpr long kFirstServerError = 500;

} // namespace

NetErrorKind errorKind(CURLcode code, const ProxyFacts& proxy)
{
    if (code == CURLE_OK)
        return NetErrorKind::None;
    if (proxy.connectReply == kProxyAuthenticationRequired || proxy.connectReply == kUnauthorized)
        return NetErrorKind::ProxyLoginDenied;
    if (proxy.connectReply >= kFirstServerError)
        return NetErrorKind::Connect; // the proxy could not reach the server (502, 503, 504)
    if (proxy.connectReply >= kFirstClientError)
        return NetErrorKind::ProxyRefused; // 403: no tunnel to that port
    if (code == CURLE_PROXY)
        return socksErrorKind(proxy.socksError);
    // Every connection of a request through a proxy is one to the proxy.
    if (code == CURLE_COULDNT_CONNECT && proxy.inUse)
        return NetErrorKind::ProxyUnreachable;
    return errorKind(code);
}

NetErrorKind errorKind(CURLcode code, const TransferFacts& facts)
{
    // A redirection that may not be followed ends before any connection is made there, as a
    // protocol that is not allowed.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && facts.redirects > 0)
        return NetErrorKind::InsecureRedirect;
    if (code == CURLE_SSL_CONNECT_ERROR && facts.errorText && isOutdatedTls(facts.errorText))
        return NetErrorKind::TlsOutdated;
    return errorKind(code, facts.proxy);
}

std::optional<QByteArray> buildUrl(const char* scheme, const QString& host, int port,
                                   const QStringList& folders, const QString& file)
{
    if (host.isEmpty() || port < kLowestPort || port > kHighestPort)
        return std::nullopt;
    Url url(curl_url());
    if (!url)
        return std::nullopt;
    QString bracketed = host;
    if (host.contains(u':') && !host.startsWith(u'['))
        bracketed = u'[' + host + u']'; // an IPv6 address
    QByteArray path = "/";
    for (const QString& folder : folders)
        path += QUrl::toPercentEncoding(folder) + '/';
    path += QUrl::toPercentEncoding(file);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, scheme, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, bracketed.toUtf8().constData(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(port).constData(), 0) !=
            CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, path.constData(), 0) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    QByteArray out(text);
    curl_free(text);
    return out;
}

Session::Session(EventPump pump) : m_pump(std::move(pump))
{
    initialiseCurlOnce();
    m_multi.reset(curl_multi_init());
    m_easy.reset(curl_easy_init());
}

Session::~Session()
{
    // The multi handle owns the open connections; closing it ends them (an FTP QUIT). The
    // easy handle must leave it first.
    if (m_multi && m_easy)
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
    m_multi.reset();
}

platform::Status Session::configure(const NetworkLimits& limits, const TlsPolicy& tls,
                                    const ProxyPolicy& proxy)
{
    if (!m_easy || !m_multi)
        return platform::Status::error("Omrežne povezave ni mogoče pripraviti.");
    CURL* easy = m_easy.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    m_proxyMode = proxy.mode;
    m_proxyInUse = proxy.mode == ProxyMode::Url;
    switch (proxy.mode) {
    case ProxyMode::Direct:
        // A proxy named in the environment (http_proxy, ftp_proxy, all_proxy ..., set by any
        // program or user) would otherwise receive the FTP login in clear text and route the
        // account download through whatever it names.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        break;
    case ProxyMode::Url:
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.url.toUtf8().constData());
        // The installation's proxy serves every server; the environment's exceptions
        // (no_proxy) are not ours.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        break;
    case ProxyMode::System:
        // Chosen per address (setUrl), or by curl from the environment.
        break;
    }
    if (proxy.mode != ProxyMode::Direct) {
        // Through an HTTP proxy every protocol goes in a tunnel: without it curl hands an FTP
        // request to the proxy as "PUT ftp://user:password@..." and may even report success
        // when the proxy refused it. A SOCKS proxy ignores the option.
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!proxy.user.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
            // The login goes only to a proxy that asks for it, by the best way it offers.
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        }
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, limits.totalSeconds);
    if (limits.stallSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, limits.lowSpeedBytes));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
        // A server that stops answering commands is as stuck as a stalled transfer.
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.stallSeconds);
    }

    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     sslVersion(tls.minimum) | CURL_SSLVERSION_MAX_DEFAULT);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
    // The authorities trusted: the system's and the installation's own (CaBundle) besides.
    // curl's OpenSSL back-end puts all it is given into one store: the Windows store "ROOT"
    // when asked (CURLSSLOPT_NATIVE_CA; nothing elsewhere), a CA blob, and the bundle file
    // and folder curl was built with (Debian: /etc/ssl/certs; the Windows build has none),
    // except that a blob takes the place of the bundle file. So the blob is that file (if
    // any) and CaBundle. Revocation is checked nowhere: no revocation list, no OCSP.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    if (!tls.extraCaBundle.isEmpty()) {
        bool ok = false;
        const QByteArray extra = readWhole(tls.extraCaBundle, &ok);
        if (!ok)
            return platform::Status::error("Datoteke z overitelji (CaBundle) " +
                                           tls.extraCaBundle.toStdString() +
                                           " ni mogoče prebrati.");
        m_caBlob = builtInAuthorities();
        m_caBlob.append('\n');
        m_caBlob.append(extra);
        curl_blob blob{m_caBlob.data(), static_cast<size_t>(m_caBlob.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    return {};
}

void Session::setUrl(const QByteArray& url)
{
    CURL* easy = m_easy.get();
    if (!easy)
        return;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    if (m_proxyMode != ProxyMode::System)
        return;
    // The system's answer depends on the scheme, host and port alone; the requests of one
    // session (the commands of one FTP login) ask once.
    Url parts(curl_url());
    char* text = nullptr;
    QByteArray server;
    if (parts && curl_url_set(parts.get(), CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        curl_url_set(parts.get(), CURLUPART_PATH, "/", 0);
        if (curl_url_get(parts.get(), CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
            server = text;
            curl_free(text);
        }
    }
    if (server.isEmpty() || server == m_systemProxyFor)
        return;
    m_systemProxyFor = server;
    const std::optional<QByteArray> chosen = systemProxyFor(server);
    if (!chosen) {
        m_proxyInUse = false; // curl reads the environment; whether it names one is its matter
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, chosen->constData()); // "": direct
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    m_proxyInUse = !chosen->isEmpty();
}

NetError Session::perform()
{
    NetError error;
    if (!m_easy || !m_multi) {
        error.kind = NetErrorKind::Setup;
        return error;
    }
    CURL* easy = m_easy.get();
    CURLM* multi = m_multi.get();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        error.kind = NetErrorKind::Setup;
        return error;
    }

    m_errorText[0] = '\0';
    CURLcode result = CURLE_OK;
    bool finished = false;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        if (curl_multi_poll(multi, nullptr, 0, kPumpMilliseconds, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (m_pump)
            m_pump();
        // The transfer is left unfinished: removing the handle below closes its connection.
        if (m_stop && m_stop()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            finished = true;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
            result = msg->data.result;
            finished = true;
        }
    }
    if (!finished && result == CURLE_OK)
        result = CURLE_FAILED_INIT; // the multi handle never said how the transfer ended
    curl_multi_remove_handle(multi, easy);
    if (m_pump)
        m_pump();

    TransferFacts facts;
    facts.proxy.inUse = m_proxyInUse;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &facts.proxy.connectReply);
    curl_easy_getinfo(easy, CURLINFO_PROXY_ERROR, &facts.proxy.socksError);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &facts.redirects);
    facts.errorText = m_errorText;
    error.kind = errorKind(result, facts);
    if (error.kind == NetErrorKind::Other)
        error.libraryCode = static_cast<int>(result);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &error.reply);
    return error;
}

void BodySink::attach(CURL* easy)
{
    data.clear();
    overflow = false;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendToSink);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void FileSink::attach(CURL* easy)
{
    written = 0;
    overflow = writeFailed = false;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void attachProgress(CURL* easy, TransferProgress* progress)
{
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &reportProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, progress);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

void detachProgress(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
}

} // namespace tovo::curl
