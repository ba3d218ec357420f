#pragma once
// The words every request of the network layer shares: its limits, how peers are trusted,
// how progress is reported, and the kinds of failure. No library of the layer shows here.

#include "platform/TransferKinds.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tovo {

// Limits of one request, in seconds; 0 leaves that limit off. A request that ends at a limit
// fails as TimedOut.
struct NetworkLimits
{
    long connectSeconds = 10; // TCP connection and TLS handshake
    long totalSeconds = 60;   // the whole request
    long stallSeconds = 0;    // fails when fewer than lowSpeedBytes a second moved for this long
    long lowSpeedBytes = 1;   // 1: only a transfer that stands still stalls
};

// The lowest TLS version a peer may speak; newer versions are always allowed.
enum class TlsVersion
{
    V1_0,
    V1_1,
    V1_2,
};

// How peers are trusted: the chain and the host name are always verified, against the
// system's authorities plus `extraCaBundle`, a PEM file of further authorities (install.ini
// CaBundle). On Windows the system's authorities are its certificate store "ROOT".
struct TlsPolicy
{
    QString extraCaBundle;
    TlsVersion minimum = TlsVersion::V1_2;
};

// How requests reach their servers: one type with the installation setting's.
using platform::ProxyMode;

// The proxy of every request: a connection through an HTTP proxy is always a tunnel
// (CONNECT), so that the proxy never sees an FTP login or an unencrypted FTP command; a SOCKS
// proxy carries the connection as it is.
struct ProxyPolicy
{
    ProxyMode mode = ProxyMode::Direct;
    QString url;  // Url: "http://host:port", "socks5h://host:port" or "socks5://host:port"
    QString user; // the login at the proxy; empty: none
    QString password;
};

// Reports a transfer's progress, download or upload: `progress(moved, expected)` is called
// while the request runs with the bytes moved so far (expected is 0 while unknown); returning
// false stops the request, which then fails as Cancelled.
using TransferProgress = std::function<bool(qint64 moved, qint64 expected)>;

// Lets the window process its pending events while a request waits; may be empty.
using EventPump = std::function<void()>;

// Asked while a request runs: true ends it at once as Cancelled (the person stopped the run).
// Empty: the request is never stopped that way.
using StopRequest = std::function<bool()>;

// Why a request failed, in the terms the program acts on.
enum class NetErrorKind
{
    None,                 // the request succeeded
    Setup,                // the request could not be set up (the library refused an option)
    Resolve,              // the server's name could not be resolved
    Connect,              // no connection could be made
    TimedOut,             // a connect, overall or no-progress limit ran out
    LoginDenied,          // the server refused the user name or password
    CertificateUntrusted, // the server's certificate did not verify (chain or host name)
    TlsHandshake,         // the TLS connection could not be made
    TlsUnavailable,       // TLS was required and the server does not offer it
    TlsOutdated,          // the server speaks only TLS versions older than the lowest allowed
    ConnectionLost,       // the connection broke, or the server sent nothing or too little
    UnexpectedReply,      // the server answered in a way the protocol does not allow
    AccessDenied,         // the server refused access to a folder or file
    UploadRefused,        // the server refused to store a file
    CommandRefused,       // the server refused a command (a rename, a delete, a size)
    ReadFailed,           // the local file to send could not be read
    ReplyTooLarge,        // the reply was larger than allowed, or could not be kept
    HttpError,            // an HTTP status of 400 or above where failing on it was asked for
    Cancelled,            // the progress report asked to stop
    OutOfMemory,          // the request could not be built
    ProxyUnreachable,     // the proxy could not be reached (its name or its port)
    ProxyRefused,         // the proxy refused the connection to the server (a tunnel to that port)
    ProxyLoginDenied,     // the proxy wants a login, or refused the one it was given
    InsecureRedirect,     // an https request was redirected to an address without TLS
    HostKeyRejected,      // the SFTP server showed a host key that the installation does not name
    HostKeyUnsupported,   // the SFTP server offers no host key type this program can check
    Other,                // any other failure of the network library
};

// How a request ended: ok() when it succeeded, otherwise why it failed.
struct [[nodiscard]] NetError
{
    NetErrorKind kind = NetErrorKind::None;
    long reply = 0; // the last reply code of the server (HTTP status, FTP or SMTP code); 0: none
    int libraryCode = 0; // the network library's own code, for Other only

    bool ok() const { return kind == NetErrorKind::None; }
    bool failed() const { return !ok(); }
};

// What a request brought back, and how it ended: `value` holds what the server gave only
// when ok().
template <typename T> struct [[nodiscard]] NetResult
{
    T value{};
    NetError error;

    bool ok() const { return error.ok(); }
    bool failed() const { return error.failed(); }
};

// A short Slovenian description of a failure, one per kind. It never names a host, a user, a
// URL or anything else of an account.
QString describeNetError(const NetError& error);

// The TLS handshake or the certificate failed, or the server's TLS is too old.
bool isTlsFailure(NetErrorKind kind);

// The proxy could not be reached, or refused the connection or the login.
bool isProxyFailure(NetErrorKind kind);

} // namespace tovo
