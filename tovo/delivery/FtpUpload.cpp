#include "tovo/delivery/FtpUpload.h"

#include "tovo/core/AccountText.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/ProgressText.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/delivery/UploadTry.h"
#include "tovo/net/FtpSession.h"

#include <QFileInfo>

namespace tovo {

namespace {

const QString kStarting = QStringLiteral("Prepis podatkov na FTP strežnik...");
const QString kLoggingIn = QStringLiteral("Prijava na strežnik...");
const QString kFinished = QStringLiteral("Konec prepisovanja...");
const QString kNoServer = QStringLiteral("V podatkih za prenos ni strežnika FTP.");
const QString kUploadFailed = QStringLiteral("Prenos arhiva na strežnik FTP ni uspel: %1");
const QString kUntrustedOffer = QStringLiteral(
    "Strežnik ponuja šifrirano povezavo s potrdilom, ki mu ta računalnik ne zaupa. O tem odločata "
    "nastavitvi FtpTls in CaBundle v datoteki install.ini.");

// The installation's FtpTls as the connection's security.
FtpSecurity ftpSecurity(FtpTlsMode mode)
{
    switch (mode) {
    case FtpTlsMode::Off:
        return FtpSecurity::Plain;
    case FtpTlsMode::Require:
        return FtpSecurity::TlsRequired;
    case FtpTlsMode::Try:
        break;
    }
    return FtpSecurity::TlsIfOffered;
}

// How the operator reads a confirmation.
QString confirmationText(const UploadConfirmation& confirmation)
{
    if (confirmation.checksum)
        return QStringLiteral("z ") + QString::fromLatin1(checksumKindName(*confirmation.checksum));
    switch (confirmation.contentSeenBy) {
    case NameSeenBy::Size:
        return QStringLiteral("z velikostjo datoteke");
    case NameSeenBy::NameList:
        return QStringLiteral("z imenom v seznamu");
    case NameSeenBy::Listing:
        break;
    }
    return QStringLiteral("z imenom in velikostjo v seznamu");
}

} // namespace

FtpUpload::FtpUpload(RunOperator& op, const InstallSettings& install,
                     const DeliveryOptions& options)
    : m_op(op), m_install(install), m_options(options)
{
}

platform::Result<FtpUploadOutcome> FtpUpload::uploadArchive(const FtpAccount& account,
                                                            const QString& transferCode,
                                                            const QString& archivePath,
                                                            const QString& remoteName,
                                                            const QByteArray& archiveSha256)
{
    m_outcome = FtpUploadOutcome{};

    // Check: the account, the archive and what the installation says of the connection.
    const qint64 archiveSize = localFileSize(archivePath);
    if (account.host.isEmpty() || archiveSize < 0) {
        m_outcome.reason =
            account.host.isEmpty() ? kNoServer : archiveUnreadableReason(archivePath);
        m_op.addProgressLine(m_outcome.reason);
        return m_outcome;
    }

    m_op.addProgressLine(kStarting);
    m_op.processEvents();

    const platform::Result<ScrambleKey> key = m_install.scrambleKey();
    if (!key)
        return key.status();
    const ServiceFolderPath to =
        ServiceFolderPath::in(account.folder, unscrambleText(transferCode, *key));
    const platform::Result<int> port =
        parsePort(account.port, QStringLiteral("Številka vrat strežnika FTP"));
    if (!port)
        return port.status();
    const platform::Result<FtpTlsMode> tlsMode = m_install.ftpTls();
    if (!tlsMode)
        return tlsMode.status();
    const FtpLogin login{account.host, *port, account.user, account.password,
                         ftpSecurity(*tlsMode)};

    m_op.setBarVisible(1, false);
    m_op.setBarVisible(2, false);
    m_op.setBarMaximum(1, archiveSize);
    m_op.processEvents();

    // Perform: the tries, each on a connection of its own (the table in FtpUpload.h).
    const EventPump pump = [this] { m_op.processEvents(); };
    RetryRun tries(
        m_options.retry, [this](const QString& line) { m_op.announceRetry(line); }, pump);
    tries.watch(RetryWatch{[this] { return m_op.cancelRequested(); },
                           [this](int seconds) { m_op.setPhaseLine(retryLine(seconds)); }});
    UploadState state;
    state.knownSha256 = archiveSha256;
    TryEnd end = TryEnd::NotConfirmed;
    NetError lastFailure;
    bool stopped = false;
    for (;;) {
        FtpSession ftp(pump);
        if (const platform::Status opened = ftp.open(
                login, m_options.ftpLimits, TlsPolicy{m_install.caBundle()}, m_options.proxy);
            !opened)
            return opened;
        // A stop ends whatever request it finds under way, a slow login as much as a store.
        ftp.stopWhen([this] { return m_op.cancelRequested(); });
        m_op.addProgressLine(kLoggingIn);
        m_op.processEvents();
        m_outcome.tries = tries.tries();
        if (m_op.cancelRequested())
            return platform::Status::cancelled();
        if (const NetError loggedIn = ftp.login(); loggedIn.failed()) {
            if (tries.again(loggedIn))
                continue;
            if (tries.cancelled() || loggedIn.kind == NetErrorKind::Cancelled)
                return platform::Status::cancelled();
            m_outcome.retriesUsedUp = tries.usedUp();
            // With FtpTls=try an untrusted certificate is not a reason to go on without TLS:
            // the installation's settings decide, and the clerk's support must know which.
            const QString why =
                loggedIn.kind == NetErrorKind::CertificateUntrusted && *tlsMode == FtpTlsMode::Try
                    ? kUntrustedOffer
                    : describeNetError(loggedIn);
            // "Prijava" is said only of a refused user name or password: a server that could
            // not be reached is a fault of the line, which the clerk handles differently.
            if (loggedIn.kind == NetErrorKind::LoginDenied)
                return platform::Status::loginRefused(
                    ("Prijava na strežnik FTP ni uspela. " + why).toStdString());
            if (mayPass(loggedIn))
                return platform::Status::network(
                    ("Strežnika FTP ni bilo mogoče doseči. " + why).toStdString());
            return platform::Status::error(
                ("Povezava s strežnikom FTP ni uspela. " + why).toStdString());
        }
        UploadTry attempt(ftp, m_op, to, archivePath, remoteName, archiveSize, state);
        end = attempt.run();
        m_outcome.notificationAddress = state.notificationAddress;
        if (end == TryEnd::Failed && tries.again(attempt.failure()))
            continue;
        // Stopped in the store, before the rename or in the wait for a new try: what the
        // try stored goes, and nothing more is done on the server.
        stopped = end != TryEnd::Confirmed &&
                  (tries.cancelled() ||
                   (end == TryEnd::Failed && attempt.failure().kind == NetErrorKind::Cancelled));
        if (end == TryEnd::Failed) {
            lastFailure = attempt.failure();
            m_outcome.retriesUsedUp = tries.usedUp();
        }
        m_outcome.reason = attempt.reason();
        // The removal of the part is made also after a stop, which it must not end itself.
        ftp.stopWhen({});
        // Nothing of a failed upload stays under the temporary name where it can be removed.
        if (end != TryEnd::Confirmed && state.partStored && !attempt.removePart())
            m_op.addProgressLine(partKeptText(remoteName));
        if (end == TryEnd::Confirmed)
            m_outcome.confirmation = attempt.confirmation();
        break;
    }
    if (end == TryEnd::Confirmed || end == TryEnd::Failed)
        m_op.setBarVisible(1, false);
    if (stopped)
        return platform::Status::cancelled();

    // Tell: the last progress lines; the caller tells the outcome.
    if (m_outcome.confirmation)
        m_op.addProgressLine(QStringLiteral("Arhiv je na strežniku, preverjeno %1.")
                                 .arg(confirmationText(*m_outcome.confirmation)));
    else if (m_outcome.retriesUsedUp)
        m_outcome.reason = QStringLiteral("Prenos ni uspel v nobenem od %1 poskusov. %2")
                               .arg(m_outcome.tries)
                               .arg(passingFaultText(lastFailure));
    else if (end == TryEnd::Failed)
        m_outcome.reason = kUploadFailed.arg(describeNetError(lastFailure));
    if (!m_outcome.reason.isEmpty())
        m_op.addProgressLine(m_outcome.reason);
    m_op.addProgressLine(kFinished);
    m_op.processEvents();
    return m_outcome;
}

qint64 localFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace tovo
