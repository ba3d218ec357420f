#pragma once
// One logged-in FTP control connection for the requests of one delivery: folder listings,
// small downloads, storing a file (from the start or from an offset), and the commands that
// put a stored file in its place (rename, delete, size) or tell what the server offers
// (FEAT). Folders are given as a list of names from the login folder; each is its own CWD.

#include "platform/Status.h"
#include "tovo/net/FtpFeatures.h"
#include "tovo/net/NetTypes.h"
#include "tovo/net/RemoteFolderSession.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tovo {

// Whether the control and data connections are encrypted (AUTH TLS).
enum class FtpSecurity
{
    Plain,        // no TLS at all
    TlsIfOffered, // TLS when the server offers it, plain otherwise
    TlsRequired,  // no login without TLS
};

struct FtpLogin
{
    QString host; // a name, an IPv4 address or an IPv6 address (with or without brackets)
    int port = 21;
    QString user;
    QString password;
    FtpSecurity security = FtpSecurity::TlsIfOffered;
};

// The entries of an MLSD reply; lines that are no entry are skipped.
std::vector<RemoteEntry> parseMlsd(const QByteArray& listing);

// The first entry with exactly this name (case counts) and type; null when there is none.
const RemoteEntry* findEntry(const std::vector<RemoteEntry>& entries, const QString& name,
                             const QString& type);

// The hex digest of `hexDigits` digits in a 213 (or 250) reply ("213 SHA-256 0-99 ab12...
// name" or "213 ab12..."), lower case; empty when there is none.
QByteArray parseChecksumReply(const QList<QByteArray>& replyLines, int hexDigits);

// The size that a 213 reply to SIZE gives ("213 13547"); nothing when no reply gives one.
std::optional<qint64> parseSizeReply(const QList<QByteArray>& replyLines);

class FtpSession final : public RemoteFolderSession
{
public:
    explicit FtpSession(EventPump pump = {});
    ~FtpSession() override; // ends the connection (QUIT)

    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Sets the server, the login, the limits and the way to the server (`proxy`: through an
    // HTTP proxy always a tunnel, data connections too); connects at the first request. Fails
    // for an unreadable CA bundle or a host or port from which no address can be made (the
    // text names neither).
    platform::Status open(const FtpLogin& login, const NetworkLimits& limits, const TlsPolicy& tls,
                          const ProxyPolicy& proxy = {});

    void stopWhen(StopRequest stop) override;

    // Connects and logs in, then stays in the login folder.
    NetError login() override;

    // The MLSD listing of a folder, at most `cap` bytes.
    NetResult<std::vector<RemoteEntry>> list(const QStringList& folders,
                                             qint64 cap = 16 * 1024 * 1024) override;

    // A small file, at most `cap` bytes.
    NetResult<QByteArray> download(const QStringList& folders, const QString& file,
                                   qint64 cap) override;

    // Stores `source` (open, positioned at `offset`) as `file`; `offset` > 0 continues a
    // stored part of that length (REST + STOR). `progress` reports the bytes of the whole
    // file moved so far; it may be empty.
    NetError store(const QStringList& folders, const QString& file, QIODevice& source, qint64 size,
                   qint64 offset = 0, TransferProgress progress = {}) override;

    // RNFR + RNTO inside one folder.
    NetError rename(const QStringList& folders, const QString& from, const QString& to) override;
    // DELE.
    NetError remove(const QStringList& folders, const QString& file) override;
    // SIZE: the file's size; nothing when the server's reply gave none, or no byte count.
    NetResult<std::optional<qint64>> size(const QStringList& folders, const QString& file) override;
    // FEAT: what the server offers (readFeatures); the lines themselves are in
    // lastReplyLines().
    NetResult<FtpFeatures> features() override;
    // Changes into `folders` (one CWD each) and nothing more: the folder check of a server
    // without MLSD. A missing folder fails as AccessDenied.
    NetError enter(const QStringList& folders) override;
    // The names in a folder (NLST), at most `cap` bytes of them. A server that let the
    // client into the folder and then refused NLST fails as CommandRefused.
    NetResult<QStringList> names(const QStringList& folders, qint64 cap = 4 * 1024 * 1024) override;
    // The server's checksum of a file, lower-case hex, asked for as `how` says (HASH after
    // OPTS HASH, or the algorithm's own command). Empty when the reply holds none.
    NetResult<QByteArray> checksum(const QStringList& folders, const QString& file,
                                   const FtpChecksum& how) override;

    // The reply lines of the last request's commands on the control connection.
    const QList<QByteArray>& lastReplyLines() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace tovo
