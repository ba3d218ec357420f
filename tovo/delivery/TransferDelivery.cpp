#include "tovo/delivery/TransferDelivery.h"

#include "tovo/delivery/FtpUpload.h"
#include "tovo/delivery/NotificationText.h"
#include "tovo/core/RunOperator.h"
#include "tovo/delivery/SmtpNotification.h"

namespace tovo {

TransferDelivery::TransferDelivery(RunOperator& runOperator, DeliveryContext context,
                                   bool useMailHelper, QString helperPath,
                                   std::function<QString()> dataSetName, void* parentWindow,
                                   std::function<QDateTime()> now)
    : m_operator(runOperator), m_context(std::move(context)),
      m_mail(runOperator, useMailHelper, std::move(helperPath), parentWindow),
      m_dataSetName(std::move(dataSetName)), m_now(std::move(now))
{
    if (!m_now) {
        m_now = [] { return QDateTime::currentDateTime(); };
    }
}

platform::Result<bool> TransferDelivery::UploadArchive(const QString& transferCode,
                                                       const QString& archivePath,
                                                       const QString& remoteName)
{
    if (!m_context.install || !m_context.accounts || !m_context.notificationAddress)
        return platform::Status::error("Prepis na FTP strežnik ni nastavljen.");
    FtpUpload upload(m_operator, *m_context.install, m_context.accounts->ftp,
                     *m_context.notificationAddress);
    return upload.UploadArchive(transferCode, archivePath, remoteName);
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
    const QString dataSet = m_dataSetName ? m_dataSetName() : QString();
    m_mail.SendViaMailClient(mailClientNotificationSubject(dataSet),
                             mailClientNotificationText(dataSet, m_now()), QString(), email);
    return {};
}

platform::Status TransferDelivery::sendOverSmtp()
{
    if (!m_context.install || !m_context.accounts || !m_context.notificationAddress)
        return platform::Status::error("Obvestilo po strežniku SMTP ni nastavljeno.");
    const auto pump = [this] { m_operator.processEvents(); };
    AccountService service(*m_context.install, pump);
    service.limits = accountLimits;
    const platform::Status fetched = service.FetchSmtpAccount(m_context.accounts->smtp);
    if (!fetched)
        return fetched;

    NotificationFacts facts;
    if (m_context.companyName)
        facts.companyName = QString::fromUtf8(m_context.companyName());
    if (m_context.endDateText)
        facts.endDateText = m_context.endDateText();
    facts.now = m_now();
    SmtpNotification notification(m_operator, *m_context.install, m_context.accounts->smtp,
                                  *m_context.notificationAddress, pump);
    notification.limits = smtpLimits;
    return notification.sendmailVerant(QString(), facts);
}

bool TransferDelivery::sendmail(const QString& email, const QString& archivePath)
{
    return m_mail.sendmail(email, archivePath, m_dataSetName ? m_dataSetName() : QString());
}

} // namespace tovo
