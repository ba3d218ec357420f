#include "tovo/delivery/TransferDelivery.h"

#include "tovo/core/RunOperator.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/FtpUpload.h"
#include "tovo/delivery/NotificationText.h"
#include "tovo/delivery/SmtpNotification.h"

namespace tovo {

// How an upload was confirmed, for the run's record: how the final name was seen, and the
// server-side checksum that confirmed the content, where one did.
void recordUpload(DeliveryFacts& facts, const UploadOutcome& outcome, const QString& remoteName,
                  const QString& archivePath)
{
    facts.confirmed = outcome.confirmed;
    if (!outcome.confirmed)
        return;
    const QString kind = outcome.listedBy == u"SIZE"   ? QStringLiteral("size")
                         : outcome.listedBy == u"NLST" ? QStringLiteral("nameList")
                                                       : QStringLiteral("listing");
    const bool byChecksum = outcome.confirmedBy != u"MLSD" && outcome.confirmedBy != u"SIZE" &&
                            outcome.confirmedBy != u"NLST";
    facts.confirmation = UploadConfirmation{kind, remoteName, LocalFileSize(archivePath),
                                            byChecksum ? outcome.confirmedBy : QString()};
}

TransferDelivery::TransferDelivery(RunOperator& runOperator, TransferSession& session,
                                   bool useMailHelper, QString helperPath, void* parentWindow,
                                   std::function<QDateTime()> now)
    : m_operator(runOperator), m_session(session),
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
    FtpUpload upload(m_operator, *m_session.install, m_session.accounts.ftp);
    upload.limits = ftpLimits;
    upload.accountLimits = accountLimits;
    upload.retry = retry;
    upload.retryWait = retryWait;
    upload.archiveSha256 = m_session.run.archiveSha256.toLatin1();
    const platform::Result<UploadOutcome> outcome =
        upload.UploadArchive(transferCode, archivePath, remoteName);
    // Kept also when the upload ended with an error: a login that failed on every try
    // used up the tries all the same.
    m_session.run.delivery.tries = upload.outcome().tries;
    m_session.run.delivery.retriesUsedUp = upload.outcome().retriesUsedUp;
    if (!outcome)
        return outcome.status();
    recordUpload(m_session.run.delivery, *outcome, remoteName, archivePath);
    if (outcome->notificationAddress)
        m_session.notificationAddress = *outcome->notificationAddress;
    return outcome->confirmed;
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
    const auto pump = [this] { m_operator.processEvents(); };
    const auto announce = [this](const QString& line) { m_operator.announceRetry(line); };
    const RetryWait wait =
        retryWait ? retryWait
                  : RetryWait([pump](double seconds) { waitProcessingEvents(seconds, pump); });
    AccountService service(*m_session.install, pump);
    service.limits = accountLimits;
    service.retry = retry;
    service.announce = announce;
    service.wait = wait;
    const platform::Status fetched = service.FetchSmtpAccount(m_session.accounts.smtp);
    if (!fetched)
        return fetched;

    NotificationFacts facts;
    facts.companyName = QString::fromUtf8(m_session.run.companyName);
    facts.endDateText = m_session.run.endDateText;
    facts.now = m_now();
    SmtpNotification notification(m_operator, *m_session.install, m_session.accounts.smtp,
                                  m_session.notificationAddress, pump);
    notification.limits = smtpLimits;
    notification.retry = retry;
    notification.announce = announce;
    notification.wait = wait;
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
