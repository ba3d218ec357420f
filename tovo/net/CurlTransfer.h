#pragma once
// The one way this program talks to a server: a libcurl easy handle driven through a multi
// handle, so that the window keeps repainting and answering while a request waits on a slow
// or silent server. Every request has a connect time-out and an overall or no-progress
// limit, and TLS peers are verified against the system's authorities plus the
// installation's optional CA bundle, never below TLS 1.2.

#include "platform/Status.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <curl/curl.h>

#include <functional>

namespace tovo {

// Limits of one request, in seconds; 0 leaves that limit off.
struct NetworkLimits
{
    long connectSeconds = 10; // TCP connection and TLS handshake
    long totalSeconds = 60;   // the whole request
    long stallSeconds = 0;    // fails when no byte moved for this long (large transfers)
};

// How peers are trusted. `extraCaBundle` is a PEM file of further authorities
// (install.ini CaBundle); the system's authorities are always trusted as well.
struct TlsPolicy
{
    QString extraCaBundle;
    long minVersion = CURL_SSLVERSION_TLSv1_2; // newer versions are always allowed
};

// One easy handle and the multi handle that performs it. Connections stay open between
// requests of the same session (an FTP login serves every command of one upload) and are
// closed when the session ends.
class CurlSession
{
public:
    // `pump` lets the window process its pending events; it is called every few tens of
    // milliseconds while a request waits, and may be empty (no window).
    explicit CurlSession(std::function<void()> pump = {});
    ~CurlSession();

    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    CURL* easy() const { return m_easy; }

    // Sets the limits, no signals, and TLS verification with `tls`. Fails only when the
    // CA bundle cannot be read (the message names the file).
    platform::Status configure(const NetworkLimits& limits, const TlsPolicy& tls);

    // Performs the request set up on easy(). The easy handle keeps its options afterwards.
    CURLcode perform();

private:
    std::function<void()> m_pump;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    QByteArray m_caBlob; // must live as long as the handle may use it
};

// Collects a reply body in memory up to `cap` bytes; a longer reply ends the request with
// CURLE_WRITE_ERROR and `overflow` set, since no answer of that size can be meant for us.
struct BodySink
{
    explicit BodySink(qsizetype cap) : cap(cap) {}
    void attach(CURL* easy);

    QByteArray data;
    qsizetype cap;
    bool overflow = false;
};

// Writes a reply body into an open file, at most `cap` bytes: a longer body ends the request
// with CURLE_WRITE_ERROR and `overflow` set, a failed write the same way with `writeFailed`.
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

// Reports a transfer's progress, download or upload: `progress(moved, expected)` is called
// while the request runs with the bytes moved so far (expected is 0 while unknown); returning
// false stops the request with CURLE_ABORTED_BY_CALLBACK. `progress` must live as long as the
// request.
using TransferProgress = std::function<bool(qint64 moved, qint64 expected)>;
void attachProgress(CURL* easy, TransferProgress* progress);

// A short Slovenian description of why a request failed. It never names a host, a user,
// a URL or anything else of an account: only the kind of failure.
QString describeCurlError(CURLcode code);

} // namespace tovo
