#pragma once
// One logged-in SFTP connection for the requests of one delivery, as FtpSession is for FTP:
// the server's host key is checked against the installation's keys before the password is
// sent, and only a key they name is accepted (no key learnt on first use).

#include "platform/Status.h"
#include "tovo/net/NetTypes.h"
#include "tovo/net/RemoteFolderSession.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace tovo {

struct SftpLogin
{
    QString host; // a name, an IPv4 address or an IPv6 address (with or without brackets)
    int port = 22;
    QString user;
    QString password;
    // The accepted host keys, "type base64" each ("ssh-ed25519 AAAA..."); the first one's
    // type is the one asked of the server.
    QStringList hostKeys;
};

// The fingerprint of a host key as `ssh-keygen -l` prints it: "SHA256:" and the unpadded
// base64 of the SHA-256 of the key blob.
QString hostKeyFingerprint(const QByteArray& keyBlob);

// The entries of an SFTP folder listing in the long form ("-rw-r--r-- 1 u g 6 Jan 4 17:20
// name"), without "." and ".."; lines that are no entry are skipped.
std::vector<RemoteEntry> parseSftpListing(const QByteArray& listing);

class SftpSession final : public RemoteFolderSession
{
public:
    explicit SftpSession(EventPump pump = {});
    ~SftpSession() override; // ends the connection; the file of accepted keys is removed

    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    // Sets the server, the login, the accepted keys, the limits and the way to the server
    // (`proxy`: through an HTTP proxy always a tunnel); connects at the first request. Fails
    // without an accepted key, for a host or port from which no address can be made, or when
    // the accepted keys cannot be written for the library (the text names no host).
    platform::Status open(const SftpLogin& login, const NetworkLimits& limits,
                          const ProxyPolicy& proxy = {});

    void stopWhen(StopRequest stop) override;
    NetError login() override;
    NetResult<std::vector<RemoteEntry>> list(const QStringList& folders,
                                             qint64 cap = 16 * 1024 * 1024) override;
    NetResult<QByteArray> download(const QStringList& folders, const QString& file,
                                   qint64 cap) override;
    // `offset` > 0 appends to the stored part from that byte on; `source` is at `offset`.
    NetError store(const QStringList& folders, const QString& file, QIODevice& source, qint64 size,
                   qint64 offset = 0, TransferProgress progress = {}) override;
    // Renames onto `to`, replacing a file of that name: SFTP servers refuse to rename onto an
    // existing file, so it is deleted first, in the same request.
    NetError rename(const QStringList& folders, const QString& from, const QString& to) override;
    NetError remove(const QStringList& folders, const QString& file) override;
    // From the folder's listing; a file that is not there fails as CommandRefused with 550.
    NetResult<std::optional<qint64>> size(const QStringList& folders, const QString& file) override;
    // Typed listings and stores from an offset; no checksums.
    NetResult<FtpFeatures> features() override;
    NetError enter(const QStringList& folders) override;
    NetResult<QStringList> names(const QStringList& folders, qint64 cap = 4 * 1024 * 1024) override;
    // SFTP computes no checksums: always CommandRefused.
    NetResult<QByteArray> checksum(const QStringList& folders, const QString& file,
                                   const FtpChecksum& how) override;

    // The fingerprint of the host key the server showed (hostKeyFingerprint); empty before
    // a connection.
    const QString& serverKeyFingerprint() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace tovo
