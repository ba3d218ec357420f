#include "tovo/delivery/TransferDelivery.h"

#include "tovo/core/RunOperator.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/FtpUpload.h"
#include "tovo/delivery/NotificationText.h"
#include "tovo/delivery/SmtpNotification.h"

namespace tovo {

// How an upload was confirmed, for the run's record. The upload confirms by the stored
// name and the archive's size in the service folder's listing, in one try.
void recordUpload(DeliveryFacts& facts, const UploadOutcome& outcome, const QString& remoteName,
                  const QString& archivePath)
{
    facts.tries = 1;
    facts.confirmed = outcome.confirmed;
    if (outcome.confirmed)
        facts.confirmation = UploadConfirmation{QStringLiteral("listing"), remoteName,
                                                LocalFileSize(archivePath), QString()};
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
    const platform::Result<UploadOutcome> outcome =
        upload.UploadArchive(transferCode, archivePath, remoteName);
    if (!outcome) {
        m_session.run.delivery.tries = 1;
        return outcome.status();
    }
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
    if (m_mail.SendViaMailClient(mailClientNotificationSubject(m_session.userdir),
                                 mailClientNotificationText(m_session.userdir, m_now()), QString(),
                                 email) == 0)
        m_session.run.delivery.notification = NotificationState::Sent;
    return {};
}

platform::Status TransferDelivery::sendOverSmtp()
{
    const auto pump = [this] { m_operator.processEvents(); };
    AccountService service(*m_session.install, pump);
    service.limits = accountLimits;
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
    const platform::Status sent = notification.sendmailVerant(QString(), facts);
    if (notification.sent())
        m_session.run.delivery.notification = NotificationState::Sent;
    return sent;
}

bool TransferDelivery::sendmail(const QString& email, const QString& archivePath)
{
    if (m_mail.helperInUse())
        m_session.run.delivery.route = DeliveryRoute::MailHelper;
    return m_mail.sendmail(email, archivePath, m_session.userdir);
}

} // namespace tovo
