#pragma once
// The upgrade of a program whose folder cannot be written (an MSI installation under
// "Program Files"): the version's MSI package, named by the signed information file of the
// MSI package (UpdateService::checkMsi), is downloaded into a folder the program may write,
// checked against the signed size and SHA-256, checked once more just before it is handed
// over, and handed to the Windows Installer (`msiexec /i PACKAGE`), which asks for an
// administrator's consent where the operator is not one and replaces the program's files once
// this instance has ended. Nothing is started unless the bytes on disk are the signed ones.

#include "platform/Status.h"
#include "tovo/update/UpdateInfo.h"
#include "tovo/update/UpdateService.h"
#include "tovo/update/Upgrade.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovo {

// The program that installs an MSI package: msiexec.exe in the system folder, by its full path
// (platform::systemProgram); tests name a recording script of their own instead.
QString msiInstaller();

struct MsiTarget
{
    // Where the package is downloaded, with a trailing separator; made when missing: the
    // staging folder kUpdateStagingFolder in the user's own temporary folder.
    QString downloadFolder;
    QString installer = msiInstaller();
    // Given to the installer before "/i": none in the program; a check may ask for "/qn".
    QStringList installerOptions;
};

// The download folder under `folder` (with a trailing separator): its "tovo-nadgradnja".
QString msiDownloadFolder(const QString& dataFolder);

class MsiUpgrade final : public Upgrade
{
public:
    // `info` as UpdateService::checkMsi gives it.
    MsiUpgrade(UpdateService service, UpdateInfo info, MsiTarget target);

    // Downloads the package into the download folder as "<name>.part", checks its size and
    // SHA-256, and renames it to its name. Packages that earlier downloads left there go
    // first; nothing but packages is ever removed from that folder. On failure nothing of
    // this download is left.
    platform::Status download(UpgradeOperator& op) override;

    // Checks the downloaded package once more (the folder is shared with the machine's
    // other users) and starts `installer [options] /i "<package path>"` detached, in the
    // system's spelling of the path. When the package no longer checks out or the installer cannot
    // be started, the package is removed and the Status says so.
    platform::Status complete() override;

    void discard() override;

    const UpdateInfo& info() const override { return m_info; }

    // Where the checked package lies after download(); empty before.
    const QString& packagePath() const { return m_packagePath; }
    // The arguments complete() gives the installer.
    QStringList installerArguments() const;

private:
    bool checksOut(const QString& path) const;
    void removeDownload();

    UpdateService m_service;
    UpdateInfo m_info;
    MsiTarget m_target;
    std::optional<UpdateFile> m_package;
    QString m_packagePath;
};

} // namespace tovo
