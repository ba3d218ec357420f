#pragma once
// The upload of a verified archive into the accounting service's folder on its FTP server,
// with the account downloaded right before (AccountService). Reports through the progress
// list and the first progress bar, which counts the archive's bytes.

#include "platform/Status.h"
#include "tovo/core/Accounts.h"
#include "tovo/net/NetTypes.h"

#include <QString>

#include <optional>

namespace tovo {

class InstallSettings;
class RunOperator;

// What an upload achieved.
struct UploadOutcome
{
    // The stored file is in the folder's listing afterwards with the local archive's size.
    bool confirmed = false;
    // The first line of the service folder's notification address file, when the folder
    // has one and the line can be a list of addresses; read before the archive is stored.
    std::optional<QString> notificationAddress;
};

class FtpUpload
{
public:
    // `account` is the process-wide one: every upload downloads it anew.
    FtpUpload(RunOperator& op, const InstallSettings& install, TFTPdata& account);

    // Uploads `archivePath` as `remoteName` into the service folder named by the scrambled
    // `transferCode`. Not confirmed, silently, without an account or an archive; not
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

private:
    RunOperator& m_op;
    const InstallSettings& m_install;
    TFTPdata& m_account;
};

// The size of a file in bytes; -1 when there is no file at `path`.
qint64 LocalFileSize(const QString& path);

} // namespace tovo
