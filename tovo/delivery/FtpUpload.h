#pragma once
// The upload of a verified archive into the accounting service's folder on its FTP server,
// with the account its caller downloaded right before. Reports through the progress list and
// the first progress bar, which counts the archive's bytes.
//
// Each try runs on a connection of its own (closed with QUIT before the next) through these
// states; a fault that may pass, in any state, ends the try, and the next one starts again
// at the login (RetryRun). A failed upload removes its part (DELE) where the connection still
// allows it. <name> is the final name, <part> the name + ".part".
//
//   state         next state                         what the server sees
//   ------------  ---------------------------------  ------------------------------------------
//   login         offer; the error report            [AUTH TLS, as FtpTls says] USER, PASS
//   offer         folder                             FEAT
//   folder        look; missing folder               MLSD of the parent, or CWD into the folder
//   look          address file                       MLSD or NLST of the service folder
//   address file  store directly (once the rename    RETR <folder>.mail, in the first try that
//                 was refused); lost rename; not     gets this far, when the folder holds one
//                 confirmed
//   lost rename   done; store                        only when an earlier try sent the rename,
//                                                    the part is gone and the final name is
//                                                    there: the final name's size and checksum
//   store         check part; not confirmed (the     [SIZE of an earlier try's part; DELE of
//                 archive cannot be read)            one too large] [REST offset] STOR <part>
//   check part    rename; store (a checksum that     MLSD, or NLST and SIZE; then HASH (after
//                 differed once); not confirmed      OPTS HASH), XSHA256, XSHA1, XMD5 or XCRC
//   rename        check final; store directly (the   RNFR, RNTO (DELE <name> and the two again
//                 rename refused for good, nothing   where the server refuses to overwrite)
//                 under the final name); not
//                 confirmed
//   check final   done; not confirmed                MLSD, or NLST and SIZE, of the final name;
//                                                    the part must be gone
//   store         done; not confirmed                [REST offset] STOR <name>, in this and
//   directly                                         every later try of the upload; the final
//                                                    name's size and checksum; DELE <part>

#include "platform/Status.h"
#include "tovo/core/Accounts.h"
#include "tovo/core/TransferRun.h"
#include "tovo/delivery/DeliveryOptions.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovo {

class InstallSettings;
class RunOperator;

// What an upload achieved.
struct FtpUploadOutcome
{
    // The archive lies under its final name in the service folder, confirmed there as this
    // says; nothing when it was not confirmed.
    std::optional<UploadConfirmation> confirmation; // the name and size are the run's to fill
    // The first line of the service folder's notification address file, when the folder
    // has one and the line can be a list of addresses; read before the archive is stored.
    std::optional<QString> notificationAddress;
    // The connections tried, and whether faults that may pass used up every try.
    int tries = 0;
    bool retriesUsedUp = false;
    // Over SFTP: the fingerprint of the host key the server showed ("SHA256:..."); empty
    // over FTP.
    QString hostKeyFingerprint;
    bool overSftp = false; // install.ini Protocol=sftp
    // Why the archive was not confirmed, as the line shown before "Konec prepisovanja...";
    // empty when confirmed, or when a message has told it already.
    QString reason;

    bool confirmed() const { return confirmation.has_value(); }
};

class FtpUpload
{
public:
    // `options` gives the FTP limits and the retries; it must outlive the upload.
    FtpUpload(RunOperator& op, const InstallSettings& install, const DeliveryOptions& options);

    // Uploads `archivePath` as `remoteName` into the service folder named by the scrambled
    // `transferCode` through `account`: stored as `remoteName` + ".part", confirmed there by
    // size (and by the server's checksum where it offers one), then renamed and confirmed
    // again, so that the service never finds a part of an archive under the final name.
    // Faults that may pass are tried again under the options' retries, a retry continuing
    // the stored part where the server allows it. `archiveSha256`, the archive's SHA-256 in
    // lower-case hex when the run has made it already, is what a server that confirms by
    // SHA-256 is compared with, instead of the archive being read once more.
    // Not confirmed, silently, without a server in the account or without an archive; not
    // confirmed after "Izhodna mapa ne obstaja!..." when the service folder is missing; not
    // confirmed for any failure after the login. A failed Result for what ends the run
    // through the general error report: a port that is not a number, a server that cannot
    // be reached or refuses the login, an installation fault.
    platform::Result<FtpUploadOutcome> uploadArchive(const FtpAccount& account,
                                                     const QString& transferCode,
                                                     const QString& archivePath,
                                                     const QString& remoteName,
                                                     const QByteArray& archiveSha256 = {});

    // What the last call achieved, also when it ended with a failed Result.
    const FtpUploadOutcome& outcome() const { return m_outcome; }

private:
    RunOperator& m_op;
    const InstallSettings& m_install;
    const DeliveryOptions& m_options;
    FtpUploadOutcome m_outcome;
};

// The size of a file in bytes; -1 when there is no file at `path`.
qint64 localFileSize(const QString& path);

} // namespace tovo
