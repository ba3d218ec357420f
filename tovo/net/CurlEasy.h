#pragma once
// Inside the network layer only: one libcurl easy handle driven through a multi handle, so
// that the window keeps repainting and answering while a request waits on a slow or silent
// server. Nothing outside tovo/net includes this header.

#include "platform/Status.h"
#include "tovo/net/NetTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace tovo::curl {

struct EasyFree
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlFree
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeFree
{
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Multi = std::unique_ptr<CURLM, MultiFree>;
using Url = std::unique_ptr<CURLU, UrlFree>;
using List = std::unique_ptr<curl_slist, SlistFree>;
using Mime = std::unique_ptr<curl_mime, MimeFree>;

// Appends a line to a curl string list; false when memory ran out.
bool append(List& list, const QByteArray& line);

// The kind of failure of a curl code.
NetErrorKind errorKind(CURLcode code);

// What a request learnt of its proxy.
struct ProxyFacts
{
    bool inUse = false;    // the request went to a proxy that the policy named
    long connectReply = 0; // the proxy's answer to CONNECT (CURLINFO_HTTP_CONNECTCODE); 0: none
    long socksError = 0;   // the SOCKS proxy's failure (CURLINFO_PROXY_ERROR, a CURLproxycode)
};

// The kind of failure of a curl code, told apart by what the proxy answered: a refused
// tunnel or login is the proxy's doing, not the server's.
NetErrorKind errorKind(CURLcode code, const ProxyFacts& proxy);

// What a request learnt besides its code that tells one failure from another.
struct TransferFacts
{
    ProxyFacts proxy;
    long redirects = 0;         // redirections followed (CURLINFO_REDIRECT_COUNT)
    const char* errorText = ""; // curl's own words (CURLOPT_ERRORBUFFER), OpenSSL's for TLS
};

// The kind of failure of a curl code with all the request learnt: besides the proxy's
// answer, a redirection to a scheme the request may not follow (an https request sent to
// http) and a handshake that found no TLS version as new as allowed.
NetErrorKind errorKind(CURLcode code, const TransferFacts& facts);

// An address built with CURLU: `scheme://host:port/` followed by each folder percent-encoded
// and closed with "/", then the file name percent-encoded. An IPv6 address gets its brackets
// once, whether the account writes them or not. Nothing when a part is not valid.
std::optional<QByteArray> buildUrl(const char* scheme, const QString& host, int port,
                                   const QStringList& folders = {},
                                   const QString& file = QString());

// One easy handle and the multi handle that performs it. Connections stay open between
// requests of the same session (an FTP login serves every command of one upload) and are
// closed when the session ends.
class Session
{
public:
    explicit Session(EventPump pump = {});
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CURL* easy() const { return m_easy.get(); }

    // Sets the limits, no signals, TLS verification with `tls`, and the way to the server
    // with `proxy`. Fails only when the CA bundle cannot be read (the message names the file)
    // or the handle could not be made.
    platform::Status configure(const NetworkLimits& limits, const TlsPolicy& tls,
                               const ProxyPolicy& proxy);

    // Sets the address of the next request (CURLOPT_URL; `url` must live as long as the
    // handle may use it) and, with the system's proxy, the proxy the system names for it.
    void setUrl(const QByteArray& url);

    // Asked between two turns of every request from now on: true ends the request as
    // Cancelled, whatever it was waiting for. Empty (the default): never.
    void stopWhen(StopRequest stop) { m_stop = std::move(stop); }

    // Performs the request set up on easy(); the handle keeps its options afterwards.
    // `reply` of the error is the server's last reply code.
    NetError perform();

private:
    EventPump m_pump;
    StopRequest m_stop;
    Multi m_multi; // closed first: it owns the open connections (an FTP QUIT)
    Easy m_easy;
    QByteArray m_caBlob; // must live as long as the handle may use it
    ProxyMode m_proxyMode = ProxyMode::Direct;
    bool m_proxyInUse = false;   // the request goes to a proxy that the policy named
    QByteArray m_systemProxyFor; // the scheme, host and port the system's proxy was asked for
    char m_errorText[CURL_ERROR_SIZE] = {}; // curl's own words on the last failure
};

// Collects a reply body in memory up to `cap` bytes; a longer reply ends the request as
// ReplyTooLarge with `overflow` set, since no answer of that size can be meant for us.
struct BodySink
{
    explicit BodySink(qsizetype cap) : cap(cap) {}
    void attach(CURL* easy);

    QByteArray data;
    qsizetype cap;
    bool overflow = false;
};

// Writes a reply body into an open file, at most `cap` bytes: a longer body ends the request
// with `overflow` set, a failed write the same way with `writeFailed`.
struct FileSink
{
    FileSink(QIODevice& file, qint64 cap) : file(file), cap(cap) {}
    void attach(CURL* easy);

    QIODevice& file;
    qint64 cap;
    qint64 written = 0;
    bool overflow = false;
    bool writeFailed = false;
};

// Progress of the request on `easy`; `progress` must live as long as the request.
void attachProgress(CURL* easy, TransferProgress* progress);
void detachProgress(CURL* easy);

} // namespace tovo::curl
