#pragma once
// The program update as the window's start-up check and `tovo --update` both assemble it:
// install.ini beside the program (UpdateInfoUrl, UpdatePublicKey, the proxy), the choice
// between the program's own files (tovo.inf) and the version's MSI package (tovo-msi.inf)
// for a program whose folder cannot be written, and the upgrade that follows from it. The
// window keeps its questions and progress dialog, the command line its console output.

#include "platform/Status.h"
#include "tovo/net/NetTypes.h"
#include "tovo/update/MsiUpgrade.h"
#include "tovo/update/ProgramUpgrade.h"
#include "tovo/update/UpdateInfo.h"
#include "tovo/update/UpdateService.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovo {

class ProgramUpdate
{
public:
    // `programFolder` ends with a separator; install.ini lies in it. `ownVersion` is the
    // version this program calls its own.
    explicit ProgramUpdate(QString programFolder, QString ownVersion = programUpdateVersion());

    const QString& programFolder() const { return m_programFolder; }
    const QString& ownVersion() const { return m_ownVersion; }
    void setOwnVersion(QString version);
    // The limits of the check's request; the download has its own.
    NetworkLimits checkLimits = UpdateService::kCheckLimits;

    // True when the program folder cannot take new files, so that an update comes as an MSI
    // package; decided when first asked and kept, unless set before (a check under Wine,
    // where the installer runs as the same user as the program).
    bool installedReadOnly() const;
    void setInstalledReadOnly(bool readOnly);

    // The update server with the installation's key and proxy. install.ini (with the office's
    // settings over it) is read on every call, because the update step comes before the rest of
    // start-up.
    UpdateService service() const;

    // What the server announces for this installation: the MSI package's information where
    // the folder cannot be written, the program files' otherwise; nothing when no newer
    // version is announced, also when the office turned the offer off (UpdateOffer=0); a
    // failed Result with the reason.
    platform::Result<std::optional<UpdateInfo>> check(const std::function<void()>& pump = {}) const;

    // The replacement of the program's own files by the announced version; `programFile` is
    // the running program's file name.
    std::unique_ptr<ProgramUpgrade> programUpgrade(const UpdateInfo& info,
                                                   const QString& programFile) const;
    // The upgrade that suits the installation: the MSI package handed to `msi`'s installer
    // where the folder cannot be written, else the program's own files.
    std::unique_ptr<Upgrade> upgrade(const UpdateInfo& info, const QString& programFile,
                                     MsiTarget msi) const;

private:
    QString m_programFolder;
    QString m_ownVersion;
    mutable std::optional<bool> m_readOnly;
};

} // namespace tovo
