#include "tovo/prepare/ZipArchiveStep.h"

#include "platform/Paths.h"
#include "platform/PlainName.h"
#include "tovo/core/FileDigest.h"
#include "tovo/prepare/ArchiveName.h"
#include "tovo/prepare/ArchivePacker.h"

#include <QFile>

namespace tovo {

namespace {

const QString kChecking = QStringLiteral("Kontrola zapisa...");
const QString kArchiveDamaged =
    QStringLiteral("V arhivski datoteki so napake.\rPonovi arhiviranje.");
const QString kCountDiffers =
    QStringLiteral("Število datotek v kodiranih podatkih se ne ujema.\rPonovite prenos!");
const QString kSucceeded = QStringLiteral("Prepis podatkov je uspešno končan.");
const QString kFailed = QStringLiteral("Prepis podatkov ni bil uspešen!");
// Why no delivery was tried, in the words of the settings window.
const QString kNoTransferCode = QStringLiteral(
    "Za pošiljanje na FTP strežnik v nastavitvah manjka koda za prenos. Arhiv ostaja v izhodni "
    "mapi.");
const QString kNoRoute = QStringLiteral(
    "V nastavitvah ni izbrano ne pošiljanje na FTP strežnik ne pošiljanje po elektronski pošti. "
    "Arhiv ostaja v izhodni mapi.");

// The size and SHA-256 of the archive as packed, before anything delivers it, so that the
// history names exactly what left; nothing when it cannot be read.
void fingerprint(const QString& path, TransferRun& run)
{
    const platform::Result<FileDigest> digest = digestOfFile(path, ChecksumKind::Sha256);
    if (!digest)
        return;
    run.archiveSize = digest->size;
    run.archiveSha256 = QString::fromLatin1(digest->hex());
}

// Packing and testing report progress alike: the current entry's share on bar 1, the total
// on bar 2, and pending events processed at every step and while the workers run.
template <class Events> void setBarEvents(Events& events, RunOperator& op)
{
    events.filePercent = [&op](int percent) {
        op.setBarPosition(1, percent);
        op.processEvents();
    };
    events.totalPercent = [&op](int percent) {
        op.setBarPosition(2, percent);
        op.processEvents();
    };
    events.waiting = [&op] { op.processEvents(); };
}

} // namespace

ZipArchiveStep::ZipArchiveStep(RunOperator& op, Delivery& delivery, const InstallSettings& settings)
    : ZipArchiveStep(op, delivery, [&settings] { return settings.archivePassword(); })
{
}

ZipArchiveStep::ZipArchiveStep(RunOperator& op, Delivery& delivery, ArchivePasswordSource password)
    : m_op(op), m_delivery(delivery), m_password(std::move(password))
{
}

platform::Status ZipArchiveStep::packAndDeliver(const ArchiveJob& job)
{
    const QString name = archiveName(job.dataSet);
    job.run->archiveName = name;
    job.run->archiveOutcome = ArchiveOutcome::NotMade;
    job.run->archiveSize = -1;
    job.run->archiveSha256.clear();
    job.run->delivery = DeliveryFacts{};
    if (!platform::isPlainName(name.toStdString()))
        return platform::Status::error("Iz imena podatkov \"" + job.dataSet.toStdString() +
                                       "\" ni mogoče sestaviti imena arhivske datoteke.");

    const std::string output = job.outputFolder.toStdString();
    if (!platform::folderExists(output)) {
        const platform::Status made = platform::createFolders(output);
        if (!made)
            return made;
    }
    const QString path = archivePath(job.outputFolder, name);

    for (int bar : {1, 2}) {
        m_op.setBarMaximum(bar, 100);
        m_op.setBarPosition(bar, 0);
        m_op.setBarVisible(bar, true);
    }
    m_op.processEvents();

    // Every run writes a new archive: nothing of an earlier one may be delivered again.
    if (QFile::exists(path) && !QFile::remove(path))
        return platform::Status::error("Prejšnje arhivske datoteke " + path.toStdString() +
                                       " ni mogoče izbrisati. Zaprite program, ki jo morda "
                                       "uporablja, in ponovite prenos.");

    const platform::Result<QByteArray> password = m_password();
    if (!password)
        return password.status();

    PackEvents events;
    events.startFile = [this](const QString& entry) {
        m_op.addProgressLine(entry.toUpper());
        m_op.processEvents();
    };
    setBarEvents(events, m_op);
    const platform::Status packed =
        packArchive(path, workFilesToPack(job.workFolder), *password, events);
    if (!packed)
        return packed;
    fingerprint(path, *job.run);
    return testAndDeliver(job, path, *password);
}

platform::Status ZipArchiveStep::testAndDeliver(const ArchiveJob& job, const QString& archivePath,
                                                const QByteArray& password)
{
    m_op.addProgressLine(QString());
    m_op.addProgressLine(kChecking);
    m_op.addProgressLine(QString());
    m_op.setBarPosition(1, 0);
    m_op.setBarPosition(2, 0);

    VerifyEvents events;
    events.startEntry = [this] { m_op.processEvents(); };
    setBarEvents(events, m_op);
    const VerifyResult verified = verifyArchive(archivePath, password, events, m_verifyOptions);
    // The archive could not be read for the test: the run ends with that error, and nothing
    // is said about damage that was never found.
    if (!verified.error)
        return verified.error;
    if (!verified.sound)
        m_op.showMessage(kArchiveDamaged);
    // An archive whose directory cannot be read has no count to compare; the damage
    // message above already says all there is to say.
    const bool lacksFiles = verified.opened && verified.count != job.run->tablesToPack;
    if (lacksFiles)
        m_op.showMessage(kCountDiffers);
    m_op.setBarPosition(1, 0);

    if (verified.sound) {
        const platform::Status delivered = deliver(job, archivePath);
        if (!delivered)
            return delivered;
    }
    // An archive that is damaged or lacks files must be made again, whatever was done with it;
    // one that lacks files and was delivered all the same says so, as the clerk was told.
    ArchiveOutcome& outcome = job.run->archiveOutcome;
    if (!verified.sound)
        outcome = ArchiveOutcome::Damaged;
    else if (lacksFiles)
        outcome =
            outcome == ArchiveOutcome::Delivered || outcome == ArchiveOutcome::NotificationFailed
                ? ArchiveOutcome::DeliveredIncomplete
                : ArchiveOutcome::Damaged;

    m_op.setBarVisible(1, false);
    m_op.setBarVisible(2, false);
    m_op.setProgressVisible(false);
    return {};
}

platform::Status ZipArchiveStep::deliver(const ArchiveJob& job, const QString& archivePath)
{
    const TransferSettings& settings = *job.settings;
    bool success = false;
    ArchiveOutcome& outcome = job.run->archiveOutcome;
    DeliveryFacts& facts = job.run->delivery;
    if (settings.ftpUpload && !settings.transferCode.isEmpty()) {
        facts.route = DeliveryRoute::Ftp;
        const platform::Result<QString> remote =
            remoteArchiveName(job.run->taxNumber, settings.archiveId);
        if (!remote)
            return remote.status();
        const platform::Result<bool> uploaded =
            m_delivery.UploadArchive(settings.transferCode, archivePath, *remote);
        if (!uploaded)
            return uploaded.status();
        success = *uploaded;
        // The archive has arrived: that is recorded before the notification, which must not
        // undo it. A notification that ends with an error is reported, and the run still
        // says that the transfer succeeded.
        if (success)
            outcome = ArchiveOutcome::Delivered;
        if (success && settings.notifyAfterUpload) {
            // The delivery says Sent when the notification went.
            facts.notification = NotificationState::Refused;
            const platform::Status notified = m_delivery.sendmessage(settings.email);
            if (!notified) {
                m_op.reportError(QString::fromStdString(notified.message()));
                outcome = ArchiveOutcome::NotificationFailed;
            }
        }
    } else if (settings.mailArchive) {
        // A message that never reached the mail client delivered nothing. The delivery
        // names the mail helper when it goes through it.
        facts.route = DeliveryRoute::MailClient;
        success = m_delivery.sendmail(settings.email, archivePath);
        outcome = success ? ArchiveOutcome::Delivered : ArchiveOutcome::MailNotHandedOver;
    } else {
        facts.reason = settings.ftpUpload ? kNoTransferCode : kNoRoute;
        m_op.addProgressLine(facts.reason);
    }
    if (outcome == ArchiveOutcome::NotMade)
        outcome = success ? ArchiveOutcome::Delivered : ArchiveOutcome::NotDelivered;
    m_op.showMessage(success ? kSucceeded : kFailed);
    return {};
}

} // namespace tovo
