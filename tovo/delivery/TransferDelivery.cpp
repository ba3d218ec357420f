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

// How an upload was confirmed, for the run's record: how the final name was seen, and the
// server-side checksum that confirmed the content, where one did.
void recordUpload(DeliveryFacts& facts, const UploadOutcome& outcome, const QString& remoteName,
                  const QString& archivePath)
{
    facts.confirmed = outcome.confirmed();
    facts.reason = outcome.reason;
    if (!outcome.confirmation)
        return;
    facts.confirmation = UploadConfirmation{
        outcome.confirmation->finalSeenBy, remoteName, LocalFileSize(archivePath),
        outcome.confirmation->checksum, outcome.confirmation->storedDirectly};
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

platform::Result<bool> TransferDelivery::UploadArchive(const QString& transferCode,
                                                       const QString& archivePath,
                                                       const QString& remoteName)
{
    DeliveryFacts& facts = m_session.run.delivery;
    facts.tries = 0;
    facts.retriesUsedUp = false;
    facts.reason.clear();
    FtpAccount& account = m_session.accounts.ftp;
    AccountService accounts(
        *m_session.install, m_options, [this] { m_operator.processEvents(); },
        [this](const QString& line) { m_operator.announceRetry(line); });
    if (const platform::Status fetched = accounts.FetchFtpAccount(account); !fetched)
        return fetched;
    if (account.host.isEmpty()) {
        facts.reason = whyNoAccount(accounts, kNoFtpAccount);
        facts.retriesUsedUp = !accounts.answered() && accounts.retriesUsedUp();
        m_operator.addProgressLine(facts.reason);
        facts.confirmed = false;
        return false; // no account: no upload
    }

    FtpUpload upload(m_operator, *m_session.install, m_options);
    const platform::Result<UploadOutcome> outcome = upload.UploadArchive(
        account, transferCode, archivePath, remoteName, m_session.run.archiveSha256.toLatin1());
    // Kept also when the upload ended with an error: a login that failed on every try
    // used up the tries all the same.
    facts.tries = upload.outcome().tries;
    facts.retriesUsedUp = upload.outcome().retriesUsedUp;
    if (!outcome)
        return outcome.status();
    recordUpload(facts, *outcome, remoteName, archivePath);
    if (outcome->notificationAddress)
        m_session.notificationAddress = *outcome->notificationAddress;
    return outcome->confirmed();
}

platform::Status TransferDelivery::sendmessage(const QString& email)
{
    if (email.isEmpty())
        return sendOverSmtp();
    if (isBlankAddress(email)) {
        m_operator.showMessage(QStringLiteral(
            "Elektronski naslov za pošiljanje obvestila o prepisu podatkov ni podan."));
        return {};
    }
    if (m_mail.SendViaMailClient(mailClientNotificationSubject(m_session.dataSet),
                                 mailClientNotificationText(m_session.dataSet, m_now()), QString(),
                                 email) == 0)
        m_session.run.delivery.notification = NotificationState::Sent;
    return {};
}

platform::Status TransferDelivery::sendOverSmtp()
{
    const EventPump pump = [this] { m_operator.processEvents(); };
    AccountService service(*m_session.install, m_options, pump,
                           [this](const QString& line) { m_operator.announceRetry(line); });
    const platform::Status fetched = service.FetchSmtpAccount(m_session.accounts.smtp);
    if (!fetched)
        return fetched;
    // Nothing downloaded now nor for an earlier notification: say why there is no account
    // rather than what its empty fields would make of it.
    if (m_session.accounts.smtp.host.isEmpty() && m_session.accounts.smtp.port.isEmpty()) {
        return platform::Status::error(whyNoAccount(service, kNoSmtpAccount).toStdString());
    }

    NotificationFacts facts;
    facts.companyName = QString::fromUtf8(m_session.run.companyName);
    facts.endDateText = m_session.run.endDateText;
    facts.now = m_now();
    SmtpNotification notification(m_operator, *m_session.install, m_options,
                                  m_session.accounts.smtp, m_session.notificationAddress, pump);
    const platform::Status sent = notification.sendmailVerant(QString(), facts);
    if (notification.sent())
        m_session.run.delivery.notification = NotificationState::Sent;
    return sent;
}

bool TransferDelivery::sendmail(const QString& email, const QString& archivePath)
{
    if (m_mail.helperInUse())
        m_session.run.delivery.route = DeliveryRoute::MailHelper;
    return m_mail.sendmail(email, archivePath, m_session.dataSet);
}

} // namespace tovo
