#pragma once
// The maker's update server: the signed update information file and the files it names.
// Integrity comes from the Ed25519 signature of the information file, which gives the size
// and the SHA-256 of every file; the transport may be plain HTTP or HTTPS (verified as every
// other connection of this program).

#include "platform/Status.h"
#include "tovo/net/NetTypes.h"
#include "tovo/update/UpdateInfo.h"

#include <QString>

#include <functional>
#include <optional>

namespace tovo {

class InstallSettings;

// Why an installation in a folder that cannot be written is offered no update: the maker
// published no MSI package.
inline const QString kNoMsiPublished = QStringLiteral(
    "Strežnik za nadgradnjo ne ponuja paketa MSI, s katerim bi skrbnik nadgradil program, "
    "nameščen v mapo, v katero ni mogoče pisati.");

class UpdateService
{
public:
    // The server and the key of install.ini (UpdateInfoUrl, UpdatePublicKey, CaBundle); a
    // relative key file lies in `programFolder`. `ownVersion` is the version this program
    // counts as its own.
    UpdateService(const InstallSettings& install, QString programFolder,
                  QString ownVersion = programUpdateVersion());

    // The update that the server announces: the information when a validly signed file
    // names a version above ownVersion and at least one file; nothing when it announces no
    // newer version (or no file). A failed Result when the question could not be answered:
    // no address or key configured, no server, no information file, a bad signature or one
    // by a key not in UpdatePublicKey, a malformed file, one that names an MSI package
    // (programFilesOf), an expired one or one published more than a day ahead of this
    // computer's clock; an https address redirected to plain http. Its text serves reports;
    // the window never shows it. `pump` lets the window process its events while the request
    // waits (may be empty).
    platform::Result<std::optional<UpdateInfo>> check(const std::function<void()>& pump = {}) const;

    // The same question for an installation whose program folder cannot be written: the
    // information file of the MSI package (kMsiUpdateInfoFileName) in the folder of
    // UpdateInfoUrl, under the same rules, which must name exactly the one package
    // (msiPackageOf). A server without that file (404 or 410) fails with kNoMsiPublished.
    platform::Result<std::optional<UpdateInfo>>
    checkMsi(const std::function<void()>& pump = {}) const;

    enum class FileOutcome
    {
        Downloaded, // the server sent the file (its size and checksum are not checked here)
        Missing,    // the server has no such file (404 or 410)
        TooLarge,   // the server sent more bytes than the information file announces
        Failed,     // no connection, a lost connection, an error status, a write failure
        Cancelled,  // `progress` asked to stop
    };
    struct FileResult
    {
        FileOutcome outcome = FileOutcome::Failed;
        NetError error;
        long status = 0;
        bool writeFailed = false; // the staging file could not be written
    };

    // Downloads the announced `file` into `target` (created or emptied first), reporting
    // through `progress` (may be empty). Runs on whichever thread calls it; no window pump.
    FileResult download(const UpdateFile& file, const QString& target,
                        TransferProgress progress = {}) const;

    // The address of an announced file: the folder of the information file + the name.
    QString fileUrl(const QString& name) const;

    const QString& ownVersion() const { return m_ownVersion; }

    // Limits of the check (short: start-up waits for it) and of a file download: less than
    // 1 KiB a second for 30 s is a server that drips, and no file takes more than an hour.
    static constexpr NetworkLimits kCheckLimits{3, 6, 0};
    NetworkLimits checkLimits = kCheckLimits;
    NetworkLimits fileLimits{
        .connectSeconds = 10, .totalSeconds = 60 * 60, .stallSeconds = 30, .lowSpeedBytes = 1024};

    // The proxy of the installation for the check and the downloads (direct until set); a
    // proxy setting that is not usable makes every check fail with its reason.
    void useProxy(const platform::Result<ProxyPolicy>& proxy);

private:
    platform::Result<std::optional<UpdateInfo>> checkAt(const QString& url, bool msi,
                                                        const std::function<void()>& pump) const;

    ProxyPolicy m_proxy;
    QString m_infoUrl;
    QString m_keySetting;
    QString m_programFolder;
    QString m_caBundle;
    QString m_ownVersion;
    platform::Status m_configError;
};

// The closing lines of an upgrade's failure: nothing was installed, or the installed program
// stayed as it was.
inline const QString kUpgradeNotDone = QStringLiteral("\rNadgradnja programa ni bila izvedena.");
inline const QString kUpgradeUnchanged =
    QStringLiteral("\rNadgradnja programa je preklicana, nameščeni program je ostal nespremenjen.");

// What the operator reads of a download of `name` that ended TooLarge or Failed (a network
// failure in its own words: a time-out, a lost connection...), with its closing line.
QString downloadFaultText(const UpdateService::FileResult& result, const QString& name);

} // namespace tovo
