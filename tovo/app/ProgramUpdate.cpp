/*
 * Builds the update service from install.ini and picks between two kinds of update by whether the
 * program folder takes new files. check() and upgrade() go by the same kept answer, so the
 * information found and the upgrade made from it are of one kind. A service is assembled afresh
 * for each call and holds no state here.
 */
#include "tovo/app/ProgramUpdate.h"

#include "platform/Paths.h"
#include "tovo/app/ProxyChoice.h"
#include "tovo/core/InstallSettings.h"

#include <utility>

namespace tovo {

ProgramUpdate::ProgramUpdate(QString programFolder, QString ownVersion)
    : m_programFolder(std::move(programFolder)), m_ownVersion(std::move(ownVersion))
{
}

void ProgramUpdate::setOwnVersion(QString version)
{
    m_ownVersion = std::move(version);
}

bool ProgramUpdate::installedReadOnly() const
{
    // The folder is probed on the first call alone, and not at all once setInstalledReadOnly() has
    // given the answer.
    if (!m_readOnly)
        m_readOnly = !platform::canCreateFilesIn(m_programFolder.toStdString());
    return *m_readOnly;
}

void ProgramUpdate::setInstalledReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

UpdateService ProgramUpdate::service() const
{
    const InstallSettings install =
        InstallSettings::loadForComputer(m_programFolder + QStringLiteral("install.ini"));
    UpdateService service(install, m_programFolder, m_ownVersion);
    // A proxy setting that is not usable is handed over as a failed Result, since service() has no
    // error to return.
    service.useProxy(proxyPolicy(install));
    service.checkLimits = checkLimits;
    return service;
}

platform::Result<std::optional<UpdateInfo>>
ProgramUpdate::check(const std::function<void()>& pump) const
{
    // The office has turned the offer off (UpdateOffer=0): no newer version is looked for.
    if (!InstallSettings::loadForComputer(m_programFolder + QStringLiteral("install.ini"))
             .updateOffered())
        return std::optional<UpdateInfo>{};
    const UpdateService server = service();
    return installedReadOnly() ? server.checkMsi(pump) : server.check(pump);
}

std::unique_ptr<ProgramUpgrade> ProgramUpdate::programUpgrade(const UpdateInfo& info,
                                                              const QString& programFile) const
{
    // Takes the program's own files whatever installedReadOnly() says; the choice is made in
    // upgrade().
    return std::make_unique<ProgramUpgrade>(service(), info,
                                            UpgradeTarget{m_programFolder, programFile});
}

std::unique_ptr<Upgrade> ProgramUpdate::upgrade(const UpdateInfo& info, const QString& programFile,
                                                MsiTarget msi) const
{
    if (installedReadOnly())
        return std::make_unique<MsiUpgrade>(service(), info, std::move(msi));
    return programUpgrade(info, programFile);
}

} // namespace tovo
