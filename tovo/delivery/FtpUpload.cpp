#include "tovo/delivery/FtpUpload.h"

#include "tovo/core/AccountText.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/ProgressText.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/delivery/UploadTry.h"
#include "tovo/net/FtpSession.h"
#include "tovo/net/SftpSession.h"

#include <QFileInfo>

#include <memory>

namespace tovo {

namespace {

const QString kStarting = QStringLiteral("Prepis podatkov na FTP strežnik...");
const QString kLoggingIn = QStringLiteral("Prijava na strežnik...");
const QString kFinished = QStringLiteral("Konec prepisovanja...");
const QString kNoServer = QStringLiteral("V podatkih za prenos ni strežnika FTP.");
const QString kUploadFailed = QStringLiteral("Prenos arhiva na strežnik %1 ni uspel: %2");
const QString kUntrustedOffer = QStringLiteral(
    "Strežnik ponuja šifrirano povezavo s potrdilom, ki mu ta računalnik ne zaupa. O tem odločata "
    "nastavitvi FtpTls in CaBundle v datoteki install.ini.");

const QString kStartingSftp = QStringLiteral("Prenos podatkov na strežnik SFTP...");
const QString kSftpKeyRejected = QStringLiteral(
    "Strežnik SFTP se je izkazal s ključem %1, ki ga nastavitev SftpHostKey v datoteki "
    "install.ini ne navaja, zato geslo ni bilo poslano. Skrbnik naj prstni odtis ključa preveri "
    "pri servisu in, če se ujema, nov ključ vpiše v SftpHostKey.");

// The installation's FtpTls as the connection's security.
FtpSecurity ftpSecurity(FtpTlsMode mode)
{
    // Off and Require each have one fixed meaning; Try leaves the switch and takes the value below
    // it.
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

    const platform::Result<UploadProtocol> protocol = m_install.protocol();
    if (!protocol)
        return protocol.status();
    const bool sftp = *protocol == UploadProtocol::Sftp;
    m_outcome.overSftp = sftp;
    // No key learnt on first use: without the installation's key nothing is sent.
    const platform::Result<QStringList> hostKeys = m_install.sftpHostKeys();
    if (!hostKeys)
        return hostKeys.status();

    m_op.addProgressLine(sftp ? kStartingSftp : kStarting);
    m_op.processEvents();

    const platform::Result<ScrambleKey> key = m_install.scrambleKey();
    if (!key)
        return key.status();
    const ServiceFolderPath to =
        ServiceFolderPath::in(account.folder, unscrambleText(transferCode, *key));
    // The account service names the FTP port; an SFTP server listens on SSH's own port
    // unless the account gives another one than FTP's.
    const QString accountPort = account.port.trimmed();
    const platform::Result<int> port =
        sftp && (accountPort.isEmpty() || accountPort == QLatin1String("21"))
            ? platform::Result<int>(22)
            : parsePort(account.port, sftp ? QStringLiteral("Številka vrat strežnika SFTP")
                                           : QStringLiteral("Številka vrat strežnika FTP"));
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
        std::unique_ptr<RemoteFolderSession> remote;
        SftpSession* sftpSession = nullptr;
        if (sftp) {
            auto session = std::make_unique<SftpSession>(pump);
            if (const platform::Status opened = session->open(
                    SftpLogin{account.host, *port, account.user, account.password, *hostKeys},
                    m_options.ftpLimits, m_options.proxy);
                !opened)
                return opened;
            sftpSession = session.get();
            remote = std::move(session);
        } else {
            auto session = std::make_unique<FtpSession>(pump);
            if (const platform::Status opened = session->open(
                    login, m_options.ftpLimits, TlsPolicy{m_install.caBundle()}, m_options.proxy);
                !opened)
                return opened;
            remote = std::move(session);
        }
        RemoteFolderSession& ftp = *remote;
        // A stop ends whatever request it finds under way, a slow login as much as a store.
        ftp.stopWhen([this] { return m_op.cancelRequested(); });
        m_op.addProgressLine(kLoggingIn);
        m_op.processEvents();
        m_outcome.tries = tries.tries();
        if (m_op.cancelRequested())
            return platform::Status::cancelled();
        const NetError loggedIn = ftp.login();
        if (sftpSession)
            m_outcome.hostKeyFingerprint = sftpSession->serverKeyFingerprint();
        if (loggedIn.failed()) {
            if (tries.again(loggedIn))
                continue;
            if (tries.cancelled() || loggedIn.kind == NetErrorKind::Cancelled)
                return platform::Status::cancelled();
            m_outcome.retriesUsedUp = tries.usedUp();
            // With FtpTls=try an untrusted certificate is not a reason to go on without TLS:
            // the installation's settings decide, and the clerk's support must know which.
            // A host key that install.ini does not name is the administrator's to check.
            QString why = describeNetError(loggedIn);
            if (loggedIn.kind == NetErrorKind::HostKeyRejected)
                why = kSftpKeyRejected.arg(m_outcome.hostKeyFingerprint);
            else if (!sftp && loggedIn.kind == NetErrorKind::CertificateUntrusted &&
                     *tlsMode == FtpTlsMode::Try)
                why = kUntrustedOffer;
            const QString server = sftp ? QStringLiteral("SFTP") : QStringLiteral("FTP");
            // "Prijava" is said only of a refused user name or password: a server that could
            // not be reached is a fault of the line, which the clerk handles differently.
            if (loggedIn.kind == NetErrorKind::LoginDenied)
                return platform::Status::loginRefused(
                    QStringLiteral("Prijava na strežnik %1 ni uspela. %2")
                        .arg(server, why)
                        .toStdString());
            if (mayPass(loggedIn))
                return platform::Status::network(
                    QStringLiteral("Strežnika %1 ni bilo mogoče doseči. %2")
                        .arg(server, why)
                        .toStdString());
            return platform::Status::error(QStringLiteral("Povezava s strežnikom %1 ni uspela. %2")
                                               .arg(server, why)
                                               .toStdString());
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
        m_outcome.reason = kUploadFailed.arg(sftp ? QStringLiteral("SFTP") : QStringLiteral("FTP"),
                                             describeNetError(lastFailure));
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
