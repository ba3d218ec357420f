#include "tovo/delivery/TransferDelivery.h"

#include "tovo/core/RunOperator.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/AccountData.h"
#include "tovo/delivery/FtpUpload.h"
#include "tovo/delivery/NotificationText.h"
#include "tovo/delivery/SmtpNotification.h"

namespace tovo {

namespace {

// Neither account address answered: the line, not the service's settings, is to be looked at.
const QString kNoAccountService = QStringLiteral(
    "Strežnik s podatki za prenos se ne odziva. Preverite internetno povezavo in poskusite znova.");
// The service was reached, but its certificate did not verify: the installation's trust
// (CaBundle) or what intercepts the office's connections is to be looked at, not the line.
const QString kAccountServiceNotSecure =
    QStringLiteral("Varne povezave s strežnikom s podatki za prenos ni mogoče vzpostaviti.");
// The service answered, but with nothing that reads as an FTP account: a matter for the
// service, not the line.
const QString kNoFtpAccount =
    QStringLiteral("Strežnik s podatki za prenos ni poslal uporabnih podatkov za prenos na "
                   "strežnik FTP.");
// The service answered, but gave no SMTP account: a matter for the service, not the line.
const QString kNoSmtpAccount =
    QStringLiteral("Strežnik s podatki za prenos ni poslal podatkov za pošiljanje obvestila.");

// Why the account service gave no account: it answered with nothing usable (`unusable`), or
// it was not reached. A proxy that failed is named, since the office's network, not the
// line, is then to be looked at; so is a certificate that no trusted authority vouches for
// (CaBundle, or security software that intercepts TLS). A handshake that broke off is the
// line's, as silence is.
QString whyNoAccount(const AccountService& service, const QString& unusable)
{
    const NetError& failure = service.lastFailure();
    if (service.answered())
        return unusable;
    if (isProxyFailure(failure.kind))
        return kNoAccountService + u' ' + describeNetError(failure);
    if (failure.kind == NetErrorKind::CertificateUntrusted)
        return kAccountServiceNotSecure + u' ' + describeNetError(failure);
    return kNoAccountService;
}

} // namespace

UploadOutcome uploadOutcomeOf(const FtpUploadOutcome& upload, const QString& remoteName,
                              const QString& archivePath)
{
    UploadOutcome outcome;
    outcome.tries = upload.tries;
    outcome.retriesUsedUp = upload.retriesUsedUp;
    outcome.confirmed = upload.confirmed();
    outcome.reason = upload.reason;
    outcome.notificationAddress = upload.notificationAddress.value_or(QString());
    outcome.overSftp = upload.overSftp;
    outcome.hostKeyFingerprint = upload.hostKeyFingerprint;
    if (upload.confirmation) {
        outcome.confirmation = *upload.confirmation;
        outcome.confirmation.name = remoteName;
        outcome.confirmation.size = localFileSize(archivePath);
    }
    return outcome;
}

TransferDelivery::TransferDelivery(RunOperator& runOperator, TransferSession& session,
                                   const DeliveryOptions& options, bool useMailHelper,
                                   QString helperPath, void* parentWindow,
                                   std::function<QDateTime()> now)
    : m_operator(runOperator), m_session(session), m_options(options),
      m_mail(runOperator, useMailHelper, std::move(helperPath), parentWindow), m_now(std::move(now))
{
    if (!m_now) {
        m_now = [] { return QDateTime::currentDateTime(); };
    }
}

UploadOutcome TransferDelivery::upload(const QString& transferCode, const QString& archivePath,
                                       const QString& remoteName, const QString& archiveSha256)
{
    UploadOutcome outcome;
    FtpAccount& account = m_session.accounts.ftp;
    AccountService accounts(
        *m_session.install, m_options, [this] { m_operator.processEvents(); },
        [this](const QString& line) { m_operator.announceRetry(line); });
    if (platform::Status fetched = accounts.fetchFtpAccount(account); !fetched) {
        outcome.error = std::move(fetched);
        return outcome;
    }
    // A stop while the account was fetched ends the delivery before a connection is made.
    if (m_operator.cancelRequested()) {
        outcome.error = platform::Status::cancelled();
        return outcome;
    }
    if (account.host.isEmpty()) {
        outcome.reason = whyNoAccount(accounts, kNoFtpAccount);
        outcome.retriesUsedUp = !accounts.answered() && accounts.retriesUsedUp();
        m_operator.addProgressLine(outcome.reason);
        return outcome; // no account: no upload
    }

    FtpUpload upload(m_operator, *m_session.install, m_options);
    const platform::Result<FtpUploadOutcome> uploaded = upload.uploadArchive(
        account, transferCode, archivePath, remoteName, archiveSha256.toLatin1());
    // Kept also when the upload ended with an error: a login that failed on every try
    // used up the tries all the same.
    if (!uploaded) {
        outcome.tries = upload.outcome().tries;
        outcome.retriesUsedUp = upload.outcome().retriesUsedUp;
        outcome.error = uploaded.status();
        outcome.overSftp = upload.outcome().overSftp;
        outcome.hostKeyFingerprint = upload.outcome().hostKeyFingerprint;
        return outcome;
    }
    return uploadOutcomeOf(*uploaded, remoteName, archivePath);
}

NotificationOutcome TransferDelivery::notify(const QString& email,
                                             const QString& notificationAddress)
{
    NotificationOutcome outcome;
    if (email.isEmpty())
        return sendOverSmtp(notificationAddress);
    if (isBlankAddress(email)) {
        m_operator.showMessage(QStringLiteral(
            "Elektronski naslov za pošiljanje obvestila o prepisu podatkov ni podan."));
        return outcome;
    }
    outcome.sent = m_mail.sendToMailClient(mailClientNotificationSubject(m_session.dataSet),
                                           mailClientNotificationText(m_session.dataSet, m_now()),
                                           QString(), email) == 0;
    return outcome;
}

NotificationOutcome TransferDelivery::sendOverSmtp(const QString& notificationAddress)
{
    NotificationOutcome outcome;
    const EventPump pump = [this] { m_operator.processEvents(); };
    AccountService service(*m_session.install, m_options, pump,
                           [this](const QString& line) { m_operator.announceRetry(line); });
    if (platform::Status fetched = service.fetchSmtpAccount(m_session.accounts.smtp); !fetched) {
        outcome.error = std::move(fetched);
        return outcome;
    }
    // Nothing downloaded now nor for an earlier notification: say why there is no account
    // rather than what its empty fields would make of it.
    if (m_session.accounts.smtp.host.isEmpty() && m_session.accounts.smtp.port.isEmpty()) {
        outcome.error =
            platform::Status::error(whyNoAccount(service, kNoSmtpAccount).toStdString());
        return outcome;
    }

    NotificationFacts facts;
    facts.companyName = QString::fromUtf8(m_session.run.companyName);
    facts.endDateText = m_session.run.endDateText;
    facts.now = m_now();
    SmtpNotification notification(m_operator, *m_session.install, m_options,
                                  m_session.accounts.smtp, notificationAddress, pump);
    outcome.error = notification.notifyUpload(QString(), facts);
    outcome.sent = notification.sent();
    return outcome;
}

HandOverOutcome TransferDelivery::handOver(const QString& email, const QString& archivePath)
{
    HandOverOutcome outcome;
    if (m_mail.helperInUse())
        outcome.route = DeliveryRoute::MailHelper;
    outcome.handedOver = m_mail.mailArchive(email, archivePath, m_session.dataSet);
    return outcome;
}

} // namespace tovo
