#include "tovo/delivery/UploadTry.h"

#include "platform/PlainName.h"
#include "tovo/core/FileDigest.h"
#include "tovo/core/ProgressText.h"
#include "tovo/core/RunOperator.h"
#include "tovo/delivery/NotificationAddressFile.h"
#include "tovo/net/Retry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace tovo {

namespace {

const QString kLoggedIn = QStringLiteral("Prijava na strežnik uspešna...");
const QString kTransferring = QStringLiteral("Začetek prepisovanja...");
const QString kNoServiceFolder =
    QStringLiteral("Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen.");
const QString kChecksumDiffers = QStringLiteral(
    "Kontrolna vsota arhiva na strežniku (%1) se tudi po ponovnem prenosu ne ujema z arhivom na "
    "tem računalniku.");

// Why an upload ended without a confirmed archive, one line each; none names the server or
// the account.
const QString kArchiveUnreadable =
    QStringLiteral("Arhiva %1 na tem računalniku ni mogoče prebrati.");
const QString kAddressFileUnreadable = QStringLiteral(
    "Datoteke z naslovom za obvestilo v mapi servisa na strežniku ni mogoče prebrati: %1");
const QString kFolderUnreadable =
    QStringLiteral("Strežnik FTP ne pove, katere datoteke so v mapi servisa na strežniku (ne da "
                   "seznama datotek ne njihove "
                   "velikosti), zato prenosa arhiva ni mogoče potrditi.");
const QString kStoredSizeDiffers = QStringLiteral(
    "Arhiv, ki ga je shranil strežnik, ni enako velik kot arhiv na tem računalniku.");
const QString kFinalNameTaken = QStringLiteral(
    "V mapi servisa na strežniku že je arhiv z istim imenom, ki ga strežnik ne dovoli zamenjati.");
const QString kRenameRefused =
    QStringLiteral("Strežnik ne dovoli preimenovanja začasne datoteke v končno ime.");
const QString kFinalNameMissing =
    QStringLiteral("Arhiva po preimenovanju ni v mapi servisa na strežniku pod končnim imenom ali "
                   "ni enako velik.");
const QString kPartCopied = QStringLiteral(
    "Strežnik je začasno datoteko kopiral namesto preimenoval, zato arhiv ni potrjen.");
// A server that renames nothing gets the archive under its final name.
const QString kStoringDirectly = QStringLiteral(
    "Strežnik ne dovoli preimenovanja, zato se arhiv shrani neposredno pod končnim imenom...");
const QString kBadFinalKept = QStringLiteral(
    "Nepopolnega arhiva %1 ni bilo mogoče izbrisati; ostaja v mapi servisa na strežniku.");
const QString kPartKept = QStringLiteral(
    "Začasne datoteke %1 ni bilo mogoče izbrisati; ostaja v mapi servisa na strežniku.");

// How often the phase line of a store is written anew: often enough to count, seldom enough
// that the rate it gives has moved.
constexpr qint64 kPhaseLineMilliseconds = 250;

// The fault of a try that the person stopped: never tried again.
const NetError kStopped{NetErrorKind::Cancelled};

// How the server confirmed the archive; the stored name and size are the run's to add.
UploadConfirmation confirmationOf(NameSeenBy contentSeenBy, std::optional<ChecksumKind> checksum,
                                  NameSeenBy finalSeenBy, bool storedDirectly = false)
{
    UploadConfirmation confirmation;
    confirmation.contentSeenBy = contentSeenBy;
    confirmation.checksum = checksum;
    confirmation.seenBy = finalSeenBy;
    confirmation.storedDirectly = storedDirectly;
    return confirmation;
}

} // namespace

QString archiveUnreadableReason(const QString& archivePath)
{
    return kArchiveUnreadable.arg(QFileInfo(archivePath).fileName());
}

QString partKeptText(const QString& remoteName)
{
    return kPartKept.arg(remoteName + QStringLiteral(".part"));
}

UploadTry::UploadTry(RemoteFolderSession& ftp, RunOperator& op, const ServiceFolderPath& to,
                     const QString& archivePath, const QString& remoteName, qint64 archiveSize,
                     UploadState& state)
    : m_ftp(ftp), m_op(op), m_to(to), m_archivePath(archivePath), m_remoteName(remoteName),
      m_partName(remoteName + QStringLiteral(".part")), m_archiveSize(archiveSize), m_state(state)
{
}

bool UploadTry::removePart()
{
    // A part that is gone already (a server that keeps no file it could not finish) is
    // removed all the same.
    const NetError removed = m_ftp.remove(m_to.path, m_partName);
    if (removed.ok())
        return true;
    if (mayPass(removed)) // the line is down: the server is not asked again
        return false;
    return m_folder && m_folder->look().ok() && !m_folder->has(m_partName);
}

// The service folder: in the typed listing of its parent, or by changing into it.
UploadTry::FolderFound UploadTry::findFolder()
{
    if (!platform::isPlainName(m_to.name.toStdString())) {
        m_op.showMessage(kNoServiceFolder);
        return FolderFound::Missing;
    }
    if (m_offer.typedListings) {
        const NetResult<std::vector<RemoteEntry>> parent = m_ftp.list(m_to.parent);
        if (parent.failed())
            return fail(parent.error, FolderFound::Failed);
        if (!findEntry(parent.value, m_to.name, "dir")) {
            m_op.showMessage(kNoServiceFolder);
            return FolderFound::Missing;
        }
    } else if (const NetError entered = m_ftp.enter(m_to.path); entered.failed()) {
        if (mayPass(entered))
            return fail(entered, FolderFound::Failed);
        m_op.showMessage(kNoServiceFolder);
        return FolderFound::Missing;
    }
    return FolderFound::Found;
}

// The local archive's checksum in lower-case hex; empty when it cannot be read.
QByteArray UploadTry::localDigest(ChecksumKind kind) const
{
    if (kind == ChecksumKind::Sha256 && !m_state.knownSha256.isEmpty())
        return m_state.knownSha256;
    const platform::Result<FileDigest> digest =
        digestOfFile(m_archivePath, kind, [this] { m_op.processEvents(); });
    return digest ? digest->hex() : QByteArray();
}

// Whether `name` holds the archive: by its size, then by the server's checksum where it
// offers one.
UploadTry::Checked UploadTry::check(const QString& name, bool withChecksum)
{
    if (const NetError looked = m_folder->look(); looked.failed())
        return fail(looked, Checked{Checked::End::Failed});
    const NetResult<RemoteSize> sized = m_folder->sizeOf(name);
    if (sized.failed())
        return fail(sized.error, Checked{Checked::End::Failed});
    const RemoteSize& size = sized.value;
    // A server that gives no size is taken at its listing.
    if (!size.present || (size.bytes && *size.bytes != m_archiveSize))
        return Checked{Checked::End::NotTheArchive};
    Checked confirmed{Checked::End::Confirmed, size.seenBy, std::nullopt};
    if (withChecksum && m_offer.checksum) {
        const NetResult<QByteArray> remote = m_ftp.checksum(m_to.path, name, *m_offer.checksum);
        if (remote.failed() && mayPass(remote.error))
            return fail(remote.error, Checked{Checked::End::Failed});
        if (remote.ok() && !remote.value.isEmpty()) {
            const ChecksumKind kind = m_offer.checksum->algorithm;
            if (m_state.localDigest.isEmpty())
                m_state.localDigest = localDigest(kind);
            if (remote.value != m_state.localDigest)
                return Checked{Checked::End::ChecksumDiffers};
            confirmed.checksum = kind;
        }
        // A checksum the server announced but did not give leaves the size's word.
    }
    return confirmed;
}

// Stores the archive as `name` (the temporary file, or the final name on a server that
// renames nothing): continuing what an earlier try of this upload stored there
// (`storedBefore`), where the server allows it; otherwise from the start.
UploadTry::PartStored UploadTry::storeAs(const QString& name, bool& storedBefore)
{
    qint64 offset = 0;
    if (storedBefore && m_folder->has(name)) {
        const NetResult<RemoteSize> sized = m_folder->sizeOf(name);
        if (sized.failed())
            return fail(sized.error, PartStored::Failed);
        const std::optional<qint64> partSize = sized.value.bytes;
        if (partSize == m_archiveSize)
            return PartStored::Stored; // whole already: the check decides
        if (partSize && *partSize > m_archiveSize) {
            if (const NetError removed = m_ftp.remove(m_to.path, name); removed.failed())
                return fail(removed, PartStored::Failed);
        } else if (partSize && *partSize > 0 && m_offer.restStream) {
            offset = *partSize;
        }
    }
    QFile archive(m_archivePath);
    if (!archive.open(QIODevice::ReadOnly) || !archive.seek(offset))
        return PartStored::ArchiveUnreadable;
    // The rate counts the bytes of this store only, from its start.
    QElapsedTimer clock;
    clock.start();
    qint64 lastLine = -kPhaseLineMilliseconds;
    const TransferProgress progress = [&, this](qint64 moved, qint64) {
        m_op.setBarPosition(1, moved);
        const qint64 elapsed = clock.elapsed();
        if (elapsed - lastLine >= kPhaseLineMilliseconds || moved == m_archiveSize) {
            lastLine = elapsed;
            const double rate =
                elapsed > 0 && moved > offset
                    ? static_cast<double>(moved - offset) * 1000.0 / static_cast<double>(elapsed)
                    : 0.0;
            m_op.setPhaseLine(sendingLine(moved, m_archiveSize, rate));
        }
        m_op.processEvents();
        // A stop aborts the store; the part it leaves is removed by the upload.
        return !m_op.cancelRequested();
    };
    storedBefore = true;
    if (const NetError stored =
            m_ftp.store(m_to.path, name, archive, m_archiveSize, offset, progress);
        stored.failed())
        return fail(stored, PartStored::Failed);
    return PartStored::Stored;
}

// Puts the confirmed temporary file under the final name. A server that will not rename
// onto an existing file gets that file deleted first; one that renames nothing at all
// leaves the final name to a store of its own.
UploadTry::Renamed UploadTry::rename()
{
    m_state.renameSent = true;
    NetError renamed = m_ftp.rename(m_to.path, m_partName, m_remoteName);
    if (renamed.failed() && !mayPass(renamed)) {
        if (const NetError looked = m_folder->look(); looked.failed())
            return fail(looked, Renamed::Failed);
        if (!m_folder->has(m_partName))
            return Renamed::Refused;
        if (m_folder->has(m_remoteName)) {
            if (const NetError removed = m_ftp.remove(m_to.path, m_remoteName); removed.failed())
                return mayPass(removed) ? fail(removed, Renamed::Failed) : Renamed::FinalNameTaken;
            renamed = m_ftp.rename(m_to.path, m_partName, m_remoteName);
        }
    }
    if (renamed.failed())
        return mayPass(renamed) ? fail(renamed, Renamed::Failed) : Renamed::NotAllowed;
    return Renamed::Renamed;
}

// A file under the final name that is not the archive must not wait there for the service:
// it is removed where the server allows it, and named where it does not.
void UploadTry::removeBadFinal()
{
    m_state.finalStored = false;
    if (m_ftp.remove(m_to.path, m_remoteName).failed())
        m_op.addProgressLine(kBadFinalKept.arg(m_remoteName));
}

// The archive stored under its final name and confirmed there, by size and by the server's
// checksum where it offers one; then the part, which the server would not rename, removed
// where it allows that.
TryEnd UploadTry::storeDirectly()
{
    if (!m_state.storeDirectly) {
        m_state.storeDirectly = true;
        m_op.addProgressLine(kStoringDirectly);
        m_op.processEvents();
    }
    if (m_op.cancelRequested())
        return fail(kStopped, TryEnd::Failed);
    switch (storeAs(m_remoteName, m_state.finalStored)) {
    case PartStored::Stored:
        break;
    case PartStored::ArchiveUnreadable:
        return stop(archiveUnreadableReason(m_archivePath));
    case PartStored::Failed:
        // A store under the final name that was stopped leaves half an archive there.
        if (m_failure.kind == NetErrorKind::Cancelled) {
            m_ftp.stopWhen({}); // the removal must not be stopped itself
            removeBadFinal();
        }
        return TryEnd::Failed;
    }
    const Checked final = check(m_remoteName, true);
    switch (final.end) {
    case Checked::End::Confirmed:
        break;
    case Checked::End::Failed:
        return TryEnd::Failed;
    case Checked::End::NotTheArchive:
        removeBadFinal();
        return stop(kStoredSizeDiffers);
    case Checked::End::ChecksumDiffers:
        removeBadFinal();
        return stop(kChecksumDiffers.arg(
            QString::fromLatin1(checksumKindName(m_offer.checksum->algorithm))));
    }
    if (m_folder->has(m_partName) && !removePart())
        m_op.addProgressLine(partKeptText(m_remoteName));
    m_state.partStored = false;
    m_confirmation = confirmationOf(final.seenBy, final.checksum, final.seenBy, true);
    return TryEnd::Confirmed;
}

TryEnd UploadTry::run()
{
    const NetResult<FtpFeatures> offered = m_ftp.features();
    if (offered.failed() && mayPass(offered.error))
        return fail(offered.error, TryEnd::Failed);
    // A server without FEAT offers nothing beyond the basics.
    m_offer = offered.ok() ? offered.value : FtpFeatures{};
    const QString addressFile = m_to.name + QStringLiteral(".mail");
    m_folder.emplace(m_ftp, m_to, m_offer.typedListings,
                     QStringList{addressFile, m_partName, m_remoteName});

    switch (findFolder()) {
    case FolderFound::Found:
        break;
    case FolderFound::Missing:
        return TryEnd::MissingFolder;
    case FolderFound::Failed:
        return TryEnd::Failed;
    }
    if (const NetError looked = m_folder->look(); looked.failed())
        return m_folder->unreadable() ? stop(kFolderUnreadable) : fail(looked, TryEnd::Failed);
    if (!m_state.started) {
        m_state.started = true;
        m_op.addProgressLine(kLoggedIn);
        m_op.processEvents();
        m_op.setBarPosition(1, 0);
        m_op.setBarVisible(1, true);
        m_op.addProgressLine(kTransferring);
        m_op.processEvents();
    }

    if (!m_state.addressRead) {
        if (m_folder->has(addressFile)) {
            const NetResult<QByteArray> read =
                m_ftp.download(m_to.path, addressFile, kMaxAddressFileBytes);
            // A file too large to hold an address names none, as a missing one: the archive
            // is still delivered, only without a notification to that address.
            if (read.error.kind == NetErrorKind::ReplyTooLarge)
                m_state.notificationAddress = std::nullopt;
            else if (read.failed())
                return mayPass(read.error)
                           ? fail(read.error, TryEnd::Failed)
                           : stop(kAddressFileUnreadable.arg(describeNetError(read.error)));
            else
                m_state.notificationAddress = notificationAddressOf(read.value);
        }
        m_state.addressRead = true;
    }

    if (m_state.storeDirectly)
        return storeDirectly();

    // A rename whose reply was lost: the final name holds the archive, the part is gone.
    if (m_state.renameSent && !m_folder->has(m_partName) && m_folder->has(m_remoteName)) {
        const Checked final = check(m_remoteName, true);
        if (final.end == Checked::End::Failed)
            return TryEnd::Failed;
        if (final.end == Checked::End::Confirmed) {
            m_confirmation = confirmationOf(final.seenBy, final.checksum, final.seenBy);
            return TryEnd::Confirmed;
        }
    }

    Checked part;
    for (;;) {
        switch (storeAs(m_partName, m_state.partStored)) {
        case PartStored::Stored:
            break;
        case PartStored::ArchiveUnreadable:
            return stop(archiveUnreadableReason(m_archivePath));
        case PartStored::Failed:
            return TryEnd::Failed;
        }
        part = check(m_partName, true);
        if (part.end == Checked::End::Failed)
            return TryEnd::Failed;
        if (part.end == Checked::End::Confirmed)
            break;
        // A part that is not the archive is never renamed. A checksum that differs earns one
        // more store from the start; a size that differs ends the upload.
        removePart();
        m_state.partStored = false;
        if (part.end != Checked::End::ChecksumDiffers)
            return stop(kStoredSizeDiffers);
        if (++m_state.checksumMismatches >= 2) {
            m_op.showMessage(kChecksumDiffers.arg(
                QString::fromLatin1(checksumKindName(m_offer.checksum->algorithm))));
            return TryEnd::NotConfirmed;
        }
        if (const NetError looked = m_folder->look(); looked.failed())
            return fail(looked, TryEnd::Failed);
    }

    // Once stopped, nothing is put under the final name.
    if (m_op.cancelRequested())
        return fail(kStopped, TryEnd::Failed);
    switch (rename()) {
    case Renamed::Renamed:
        break;
    case Renamed::NotAllowed:
        return storeDirectly();
    case Renamed::FinalNameTaken:
        return stop(kFinalNameTaken);
    case Renamed::Refused:
        return stop(kRenameRefused);
    case Renamed::Failed:
        return TryEnd::Failed;
    }
    const Checked final = check(m_remoteName, false);
    if (final.end == Checked::End::Failed)
        return TryEnd::Failed;
    if (final.end != Checked::End::Confirmed)
        return stop(kFinalNameMissing);
    // The part must be gone: a server that copied instead of renaming has not put it in place.
    if (m_folder->has(m_partName))
        return stop(kPartCopied);
    // The checksum of the part confirmed the content; the listing confirms the name.
    m_confirmation = confirmationOf(part.seenBy, part.checksum, final.seenBy);
    return TryEnd::Confirmed;
}

} // namespace tovo
