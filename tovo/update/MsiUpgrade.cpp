/*
 * Brings one MSI package onto the disk, proves it against the size and SHA-256 in the update
 * information and starts the installer on it. download() works on a ".part" file and sets
 * m_packagePath only after the check and the rename. complete() goes on only when that path is
 * set, and checks the file again before the hand-over. removeDownload() deletes the files and
 * clears the path, so after a failure or discard() a new download() must succeed before complete()
 * will start anything.
 */
#include "tovo/update/MsiUpgrade.h"

#include "platform/Paths.h"
#include "tovo/core/FileDigest.h"
#include "tovo/update/replace/FileReplacement.h" // kUpdateStagingFolder

#include <QDir>
#include <QFile>
#include <QProcess>

namespace tovo {

namespace {

const QString kPartSuffix = QStringLiteral(".part");

platform::Status failure(const QString& message)
{
    return platform::Status::error(message.toStdString());
}

} // namespace

QString msiInstaller()
{
    return QString::fromStdString(platform::systemProgram("msiexec"));
}

// dataFolder must already end in a separator, since the name is appended directly. The result ends
// in "/" for the same reason: file names are simply added to it.
QString msiDownloadFolder(const QString& dataFolder)
{
    return dataFolder + QLatin1String(kUpdateStagingFolder) + QLatin1Char('/');
}

MsiUpgrade::MsiUpgrade(UpdateService service, UpdateInfo info, MsiTarget target)
    : m_service(std::move(service)), m_info(std::move(info)), m_target(std::move(target))
{
    // Reads m_info, because info has been moved from by now. Without a package in it m_package
    // stays empty, and download() is what reports that.
    if (const auto package = msiPackageOf(m_info); package)
        m_package = *package;
}

// Meaningful only after a successful download(), as the path is empty before. With the option
// "/qn" the list is "/qn", "/i", path; each entry is passed as one argument, so a path with spaces
// needs no quotes here.
QStringList MsiUpgrade::installerArguments() const
{
    return m_target.installerOptions +
           QStringList{QStringLiteral("/i"), QDir::toNativeSeparators(m_packagePath)};
}

// A file that yields no digest, for instance because it cannot be read, counts as a mismatch, and
// so does a missing m_package.
bool MsiUpgrade::checksOut(const QString& path) const
{
    const auto digest = digestOfFile(path, ChecksumKind::Sha256);
    return m_package && digest && digest->size == m_package->size &&
           digest->digest == m_package->sha256;
}

// Tries both names because a failure can come before or after the rename; removing a file that
// does not exist does no harm. m_package stays set, so download() can be called again.
void MsiUpgrade::removeDownload()
{
    if (m_package) {
        QFile::remove(m_target.downloadFolder + m_package->name + kPartSuffix);
        QFile::remove(m_target.downloadFolder + m_package->name);
    }
    m_packagePath.clear();
    // Only when nothing else is in it.
    QDir().rmdir(m_target.downloadFolder);
}

platform::Status MsiUpgrade::download(UpgradeOperator& op)
{
    // Cleared first, so that a failure below cannot leave complete() with the path of an earlier
    // package.
    m_packagePath.clear();
    if (!m_package)
        return failure(QStringLiteral("Opis nadgradnje ne navede paketa MSI.") + kUpgradeNotDone);
    const UpdateFile& file = *m_package;
    const QString folder = m_target.downloadFolder;
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("Mape za nadgradnjo ni mogoče ustvariti.") + kUpgradeNotDone);
    // Packages of earlier upgrades are of no use any more; other files are not ours.
    const QStringList leftovers =
        QDir(folder).entryList({QStringLiteral("*.msi"), QStringLiteral("*.msi") + kPartSuffix},
                               QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers)
        QFile::remove(folder + name);

    const QString part = folder + file.name + kPartSuffix;
    const auto fail = [&](const QString& message) {
        removeDownload();
        return failure(message);
    };
    // -1 differs from every real count, so even the 0 of an empty file is still reported as its
    // final count.
    qint64 reported = -1;
    op.fileProgress(0, 1, file.name, 0, file.size);
    const auto result = m_service.download(file, part, [&](qint64 received, qint64) {
        const qint64 step = std::max<qint64>(file.size / 100, 64 * 1024);
        // Limits the reports to about a hundred per file, and fewer for small ones. The final
        // count is let through whatever the step, and the first condition keeps it from being
        // reported twice.
        if (received != reported && (received - reported >= step || received == file.size)) {
            reported = received;
            // More bytes than announced may arrive before the transfer is given up; the display
            // must not run past its end.
            op.fileProgress(0, 1, file.name, std::min(received, file.size), file.size);
        }
        return !op.cancelRequested();
    });

    using Outcome = UpdateService::FileOutcome;
    switch (result.outcome) {
    // The package is the whole upgrade, so a missing one is an error and the operator is not asked
    // whether to go on without it.
    case Outcome::Missing:
        return fail(QStringLiteral("Paketa %1 ni na strežniku.").arg(file.name) + kUpgradeNotDone);
    case Outcome::Cancelled:
        removeDownload();
        return platform::Status::cancelled();
    case Outcome::TooLarge:
    case Outcome::Failed:
        return fail(downloadFaultText(result, file.name));
    case Outcome::Downloaded:
        break;
    }

    // The bytes on disk are what the installer would read, so they are what is checked.
    if (!checksOut(part))
        return fail(QStringLiteral("Datoteka %1 se ne ujema s podpisanim opisom nadgradnje.")
                        .arg(file.name) +
                    kUpgradeUnchanged);
    const QString package = folder + file.name;
    // QFile::rename does not overwrite, so a file that already has the final name must go first.
    QFile::remove(package);
    if (!QFile::rename(part, package))
        return fail(
            QStringLiteral("Datoteke %1 ni mogoče shraniti v mapo za nadgradnjo.").arg(file.name) +
            kUpgradeNotDone);
    m_packagePath = package;
    return {};
}

platform::Status MsiUpgrade::complete()
{
    if (m_packagePath.isEmpty() || !m_package)
        return failure(QStringLiteral("Paket nove različice ni prenesen.") + kUpgradeNotDone);
    // The download folder is the machine's, open to its other users: what the installer
    // reads must still be the signed package now, not only when it arrived.
    if (!checksOut(m_packagePath)) {
        const QString name = m_package->name;
        removeDownload();
        return failure(
            QStringLiteral("Datoteka %1 se ne ujema s podpisanim opisom nadgradnje.").arg(name) +
            kUpgradeUnchanged);
    }
    // Success here means only that the installer was started; how the installation ends is not
    // known to this instance.
    if (!QProcess::startDetached(m_target.installer, installerArguments())) {
        removeDownload();
        return failure(QStringLiteral("Namestitvenega programa za paket MSI ni mogoče zagnati.") +
                       kUpgradeNotDone);
    }
    // The package stays: the installer reads it after this instance has ended. The next
    // upgrade's download removes it.
    return {};
}

// Not to be called after a successful complete(): it would delete the package the installer still
// has to read.
void MsiUpgrade::discard()
{
    removeDownload();
}

} // namespace tovo
