#pragma once
// The upload of a verified archive into the accounting service's folder on its FTP server,
// with the account downloaded right before (AccountService). Reports through the progress
// list and the first progress bar, which counts the archive's bytes.

#include "platform/Status.h"
#include "tovo/delivery/AccountData.h"
#include "tovo/net/CurlTransfer.h"

#include <QString>

namespace tovo {

class InstallSettings;
class RunOperator;

class FtpUpload
{
public:
    // `account` and `notificationAddress` are the process-wide ones: the account is
    // refreshed by every upload, the address set when the service folder publishes one.
    FtpUpload(RunOperator& op, const InstallSettings& install, TFTPdata& account,
              QString& notificationAddress);

    // Uploads `archivePath` as `remoteName` into the service folder named by the scrambled
    // `transferCode`. True only when the stored file is in the folder's listing afterwards
    // with the local archive's size. False, silently, without an account or an archive;
    // false after "Izhodna mapa ne obstaja!..." when the service folder is missing; false
    // for any failure after the login. A failed Result for what ends the run through the
    // general error report: a port that is not a number, a server that cannot be reached
    // or refuses the login, an installation fault.
    platform::Result<bool> UploadArchive(const QString& transferCode, const QString& archivePath,
                                         const QString& remoteName);

    // Connect limit and the longest wait without any byte moving; overridable by tests.
    NetworkLimits limits{15, 0, 60};
    // Limits of the account download.
    NetworkLimits accountLimits;

private:
    RunOperator& m_op;
    const InstallSettings& m_install;
    TFTPdata& m_account;
    QString& m_notificationAddress;
};

// The size of a file in bytes; -1 when there is no file at `path`.
qint64 LocalFileSize(const QString& path);

} // namespace tovo
