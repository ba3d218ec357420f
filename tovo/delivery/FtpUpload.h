#pragma once
// The upload of a verified archive into the accounting service's folder on its FTP server,
// with the account downloaded right before (AccountService). Reports through the progress
// list and the first progress bar, which counts the archive's bytes.

#include "platform/Status.h"
#include "tovo/core/Accounts.h"
#include "tovo/net/NetTypes.h"
#include "tovo/net/Retry.h"

#include <QString>

#include <optional>

namespace tovo {

class InstallSettings;
class RunOperator;

// What an upload achieved.
struct UploadOutcome
{
    // The archive lies under its final name in the service folder, confirmed there.
    bool confirmed = false;
    // The first line of the service folder's notification address file, when the folder
    // has one and the line can be a list of addresses; read before the archive is stored.
    std::optional<QString> notificationAddress;
    // How it was confirmed: "MLSD" (name and size in the folder's listing), "SIZE" (the
    // server's SIZE), "NLST" (the name in the name list, where the server gives no size), or
    // the server-side checksum that matched ("SHA-256", "SHA-1", "MD5", "CRC32"); how the
    // final name was seen after the rename ("MLSD", "SIZE", "NLST"); the connections tried,
    // and whether faults that may pass used up every try (the account download's included).
    QString confirmedBy;
    QString listedBy;
    int tries = 0;
    bool retriesUsedUp = false;
};

class FtpUpload
{
public:
    // `account` is the process-wide one: every upload downloads it anew.
    FtpUpload(RunOperator& op, const InstallSettings& install, FtpAccount& account);

    // Uploads `archivePath` as `remoteName` into the service folder named by the scrambled
    // `transferCode`: stored as `remoteName` + ".part", confirmed there by size (and by the
    // server's checksum where it offers one), then renamed and confirmed again, so that the
    // service never finds a part of an archive under the final name. Faults that may pass
    // are tried again under `retry`, a retry continuing the stored part where the server
    // allows it. Not confirmed, silently, without an account or an archive; not
    // confirmed after "Izhodna mapa ne obstaja!..." when the service folder is missing; not
    // confirmed for any failure after the login. A failed Result for what ends the run through
    // the general error report: a port that is not a number, a server that cannot be reached
    // or refuses the login, an installation fault.
    platform::Result<UploadOutcome> UploadArchive(const QString& transferCode,
                                                  const QString& archivePath,
                                                  const QString& remoteName);

    // Connect limit and the longest wait without any byte moving; overridable by tests.
    NetworkLimits limits{15, 0, 60};
    // Limits of the account download.
    NetworkLimits accountLimits;
    // Tries of the account download and of the upload; how a wait between them is spent
    // (empty: waiting while the window processes its events). Each wait is announced
    // through RunOperator::announceRetry.
    RetryPolicy retry = RetryPolicy::window();
    RetryWait retryWait;
    // The archive's SHA-256 in lower-case hex when the run has made it already: a server that
    // confirms by SHA-256 is compared with it instead of the archive being read once more.
    QByteArray archiveSha256;

    // What the last call achieved, also when it ended with a failed Result.
    const UploadOutcome& outcome() const { return m_outcome; }

private:
    RunOperator& m_op;
    const InstallSettings& m_install;
    FtpAccount& m_account;
    UploadOutcome m_outcome;
};

// The size of a file in bytes; -1 when there is no file at `path`.
qint64 LocalFileSize(const QString& path);

} // namespace tovo
