#include "tovo/prepare/ZipArchiveStep.h"

#include "platform/Paths.h"
#include "platform/PlainName.h"
#include "tovo/core/FileDigest.h"
#include "tovo/core/ProgressText.h"
#include "tovo/prepare/ArchiveName.h"
#include "tovo/prepare/ArchivePacker.h"

#include <QFile>
#include <QFileInfo>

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
// The archive arrived, but the service was not told: the clerk must tell it some other way.
const QString kNotificationNotSent = QStringLiteral(
    "Arhiv je prispel na strežnik, obvestila o prenosu pa ni bilo mogoče poslati. Sporočite "
    "računovodskemu servisu, da so podatki na strežniku.");
const QString kNoRoute = QStringLiteral(
    "V nastavitvah ni izbrano ne pošiljanje na FTP strežnik ne pošiljanje po e-pošti. "
    "Arhiv ostaja v izhodni mapi.");

// The size and SHA-256 of the archive as packed, before anything delivers it, so that the
// history names exactly what left; nothing when it cannot be read.
void fingerprint(const QString& path, ArchiveResult& result)
{
    const platform::Result<FileDigest> digest = digestOfFile(path, ChecksumKind::Sha256);
    if (!digest)
        return;
    result.archiveSize = digest->size;
    result.archiveSha256 = QString::fromLatin1(digest->hex());
}

// Packing and testing report progress alike: the current entry's share on bar 1, the total
// on bar 2, and pending events processed at every step and while the workers run.
// The phase line tells the total in megabytes of `totalBytes` as `line` words it; the
// person's stop request is asked at every step.
template <class Events>
void setBarEvents(Events& events, RunOperator& op, qint64 totalBytes,
                  QString (*line)(qint64, qint64))
{
    events.filePercent = [&op](int percent) {
        op.setBarPosition(1, percent);
        op.processEvents();
    };
    events.totalPercent = [&op, totalBytes, line](int percent) {
        op.setBarPosition(2, percent);
        op.setPhaseLine(line(totalBytes * percent / 100, totalBytes));
        op.processEvents();
    };
    events.waiting = [&op] { op.processEvents(); };
    events.cancelled = [&op] { return op.cancelRequested(); };
}

qint64 bytesOf(const std::vector<PackFile>& files)
{
    qint64 total = 0;
    for (const PackFile& file : files)
        total += file.size;
    return total;
}

// A stopped run leaves no archive of its own behind: it was never delivered.
void removeStopped(const QString& path, ArchiveResult& result)
{
    QFile::remove(path);
    result.archiveSize = -1;
    result.archiveSha256.clear();
    result.outcome = ArchiveOutcome::NotMade;
    result.error = platform::Status::cancelled();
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

ArchiveResult ZipArchiveStep::packAndDeliver(const ArchiveJob& job)
{
    ArchiveResult result;
    result.archiveName = archiveName(job.dataSet);
    if (!platform::isPlainName(result.archiveName.toStdString())) {
        result.error =
            platform::Status::badValue("Iz imena podatkov \"" + job.dataSet.toStdString() +
                                       "\" ni mogoče sestaviti imena arhivske datoteke.");
        return result;
    }

    const std::string output = job.outputFolder.toStdString();
    if (!platform::folderExists(output)) {
        if (platform::Status made = platform::createFolders(output); !made) {
            result.error = std::move(made);
            return result;
        }
    }
    const QString path = archivePath(job.outputFolder, result.archiveName);

    for (int bar : {1, 2}) {
        m_op.setBarMaximum(bar, 100);
        m_op.setBarPosition(bar, 0);
        m_op.setBarVisible(bar, true);
    }
    m_op.processEvents();

    // Every run writes a new archive: nothing of an earlier one may be delivered again.
    if (QFile::exists(path) && !QFile::remove(path)) {
        result.error = platform::Status::io("Prejšnje arhivske datoteke " + path.toStdString() +
                                            " ni mogoče izbrisati. Zaprite program, ki jo morda "
                                            "uporablja, in ponovite prenos.");
        return result;
    }

    const platform::Result<QByteArray> password = m_password();
    if (!password) {
        result.error = password.status();
        return result;
    }

    result.cipher = m_cipher;
    PackOptions packing;
    packing.cipher = m_cipher;

    PackEvents events;
    events.startFile = [this](const QString& entry) {
        m_op.addProgressLine(entry.toUpper());
        m_op.processEvents();
    };
    const std::vector<PackFile> files = workFilesToPack(job.workFolder);
    setBarEvents(events, m_op, bytesOf(files), &packingLine);
    if (m_op.cancelRequested()) {
        removeStopped(path, result);
        return result;
    }
    if (platform::Status packed = packArchive(path, files, *password, events, packing); !packed) {
        if (packed.isCancelled())
            removeStopped(path, result);
        else
            result.error = std::move(packed);
        return result;
    }
    fingerprint(path, result);
    testAndDeliver(job, path, *password, result);
    // Stopped before the archive reached its final name on the server: it goes. One that
    // arrived stays delivered, whatever was asked after.
    if (result.error.isCancelled())
        removeStopped(path, result);
    return result;
}

void ZipArchiveStep::testAndDeliver(const ArchiveJob& job, const QString& archivePath,
                                    const QByteArray& password, ArchiveResult& result)
{
    m_op.addProgressLine(QString());
    m_op.addProgressLine(kChecking);
    m_op.addProgressLine(QString());
    m_op.setBarPosition(1, 0);
    m_op.setBarPosition(2, 0);

    VerifyEvents events;
    events.startEntry = [this] { m_op.processEvents(); };
    setBarEvents(events, m_op, QFileInfo(archivePath).size(), &checkingLine);
    if (m_op.cancelRequested()) {
        result.error = platform::Status::cancelled();
        return;
    }
    // Every entry must carry the cipher it was packed with.
    VerifyOptions options = m_verifyOptions;
    options.cipher = result.cipher;
    const VerifyResult verified = verifyArchive(archivePath, password, events, options);
    // The archive could not be read for the test: the run ends with that error, and nothing
    // is said about damage that was never found.
    if (!verified.error) {
        result.error = verified.error;
        return;
    }
    result.sound = verified.sound;
    result.entriesFound = verified.opened ? verified.count : -1;
    if (!verified.sound)
        m_op.showMessage(kArchiveDamaged);
    // An archive whose directory cannot be read has no count to compare; the damage
    // message above already says all there is to say.
    const bool lacksFiles = verified.opened && verified.count != job.filesToPack;
    if (lacksFiles)
        m_op.showMessage(kCountDiffers);
    m_op.setBarPosition(1, 0);

    if (verified.sound) {
        if (m_op.cancelRequested()) {
            result.error = platform::Status::cancelled();
            return;
        }
        deliver(job, archivePath, result);
        if (!result.error.ok())
            return;
    }
    // An archive that is damaged or lacks files must be made again, whatever was done with it;
    // one that lacks files and was delivered all the same says so, as the clerk was told.
    ArchiveOutcome& outcome = result.outcome;
    if (!verified.sound)
        outcome = ArchiveOutcome::Damaged;
    else if (lacksFiles)
        outcome =
            outcome == ArchiveOutcome::Delivered || outcome == ArchiveOutcome::NotificationFailed
                ? ArchiveOutcome::DeliveredIncomplete
                : ArchiveOutcome::Damaged;
}

void ZipArchiveStep::deliver(const ArchiveJob& job, const QString& archivePath,
                             ArchiveResult& result)
{
    const TransferSettings& settings = *job.settings;
    DeliveryFacts& facts = result.delivery;
    ArchiveOutcome& outcome = result.outcome;
    bool success = false;
    if (uploadsByFtp(settings)) {
        facts.route = DeliveryRoute::Ftp;
        const platform::Result<QString> remote =
            remoteArchiveName(job.run->taxNumber, settings.archiveId);
        if (!remote) {
            result.error = remote.status();
            return;
        }
        const UploadOutcome uploaded =
            m_delivery.upload(settings.transferCode, archivePath, *remote, result.archiveSha256);
        if (uploaded.overSftp)
            facts.route = DeliveryRoute::Sftp;
        facts.hostKeyFingerprint = uploaded.hostKeyFingerprint;
        facts.tries = uploaded.tries;
        facts.retriesUsedUp = uploaded.retriesUsedUp;
        facts.reason = uploaded.reason;
        facts.confirmed = uploaded.confirmed;
        if (uploaded.confirmed)
            facts.confirmation = uploaded.confirmation;
        if (!uploaded.error.ok()) {
            result.error = uploaded.error;
            return;
        }
        success = uploaded.confirmed;
        // The archive has arrived: that is recorded before the notification, which must not
        // undo it; a notification that did not go is said in a line of its own, and the run
        // ends with the code that tells a scheduler so.
        if (success)
            outcome = ArchiveOutcome::Delivered;
        if (success && settings.notifyAfterUpload) {
            const NotificationOutcome notified =
                m_delivery.notify(settings.email, uploaded.notificationAddress);
            facts.notification =
                notified.sent ? NotificationState::Sent : NotificationState::Refused;
            if (!notified.error.ok())
                m_op.reportError(QString::fromStdString(notified.error.message()));
            if (!notified.sent) {
                outcome = ArchiveOutcome::NotificationFailed;
                m_op.showMessage(kNotificationNotSent);
            }
        }
    } else if (deliversByMail(settings)) {
        // A message that never reached the mail client delivered nothing.
        const HandOverOutcome handed = m_delivery.handOver(settings.email, archivePath);
        facts.route = handed.route;
        success = handed.handedOver;
        outcome = success ? ArchiveOutcome::Delivered : ArchiveOutcome::MailNotHandedOver;
    } else {
        facts.reason = settings.ftpUpload ? kNoTransferCode : kNoRoute;
        m_op.addProgressLine(facts.reason);
    }
    if (outcome == ArchiveOutcome::NotMade)
        outcome = success ? ArchiveOutcome::Delivered : ArchiveOutcome::NotDelivered;
    if (success) {
        m_op.showMessage(kSucceeded);
        return;
    }
    // What the clerk is advised follows what stopped the delivery: a line that failed on every
    // try, a setting that names no way of delivery, or the delivery's own refusal.
    const std::string reason =
        outcome == ArchiveOutcome::MailNotHandedOver && facts.reason.isEmpty()
            ? std::string("Sporočila z arhivom ni bilo mogoče predati poštnemu programu.")
            : facts.reason.toStdString();
    platform::Status cause = platform::Status::error(reason);
    if (facts.retriesUsedUp)
        cause = platform::Status::network(reason);
    else if (facts.route == DeliveryRoute::None)
        cause = platform::Status::badValue(reason);
    m_op.showFailure(kFailed, cause);
}

} // namespace tovo
