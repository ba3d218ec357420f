#pragma once
// The requests of one delivery on one logged-in connection to the service's server, as the
// upload uses them, whichever protocol carries them (FTP or SFTP): folder listings, small
// downloads, storing a file from the start or from an offset, and the commands that put a
// stored file in its place. Folders are given as a list of names from the login folder.

#include "tovo/net/FtpFeatures.h"
#include "tovo/net/NetTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tovo {

// One entry of a folder listing.
struct RemoteEntry
{
    QString name;
    QString type;               // lower case: "file", "dir", "cdir", "pdir", ...
    std::optional<qint64> size; // nothing when the listing gave none, or no byte count
};

class RemoteFolderSession
{
public:
    virtual ~RemoteFolderSession() = default;

    // Asked while each request of the session runs: true ends it as Cancelled, so that a
    // stop never waits for a slow or silent server. Empty (the default): never. A request made
    // after it was cleared again (the removal of a part) connects anew where it must.
    virtual void stopWhen(StopRequest stop) = 0;

    // Connects and logs in, then stays in the login folder.
    virtual NetError login() = 0;
    // The typed listing of a folder (names, types and sizes), at most `cap` bytes.
    virtual NetResult<std::vector<RemoteEntry>> list(const QStringList& folders,
                                                     qint64 cap = 16 * 1024 * 1024) = 0;
    // A small file, at most `cap` bytes.
    virtual NetResult<QByteArray> download(const QStringList& folders, const QString& file,
                                           qint64 cap) = 0;
    // Stores `source` (open, positioned at `offset`) as `file`; `offset` > 0 continues a
    // stored part of that length. `progress` reports the bytes of the whole file moved so
    // far; it may be empty.
    virtual NetError store(const QStringList& folders, const QString& file, QIODevice& source,
                           qint64 size, qint64 offset = 0, TransferProgress progress = {}) = 0;
    // Renames a file inside one folder.
    virtual NetError rename(const QStringList& folders, const QString& from, const QString& to) = 0;
    // Deletes a file.
    virtual NetError remove(const QStringList& folders, const QString& file) = 0;
    // The file's size; nothing when the server's reply gave none.
    virtual NetResult<std::optional<qint64>> size(const QStringList& folders,
                                                  const QString& file) = 0;
    // What the server offers: typed listings, stores that continue at an offset, checksums.
    virtual NetResult<FtpFeatures> features() = 0;
    // Changes into `folders` and nothing more; a missing folder fails as AccessDenied.
    virtual NetError enter(const QStringList& folders) = 0;
    // The names in a folder, at most `cap` bytes of them.
    virtual NetResult<QStringList> names(const QStringList& folders,
                                         qint64 cap = 4 * 1024 * 1024) = 0;
    // The server's checksum of a file, lower-case hex, asked for as `how` says.
    virtual NetResult<QByteArray> checksum(const QStringList& folders, const QString& file,
                                           const FtpChecksum& how) = 0;
};

} // namespace tovo
