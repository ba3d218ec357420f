#include "tovo/delivery/TransferDelivery.h"

#include "tovo/delivery/FtpUpload.h"
#include "tovo/delivery/RunOperator.h"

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
    if (email.isEmpty()) {
        // The SMTP form needs the downloaded account and the service's notification
        // address, which come with the FTP upload.
        return platform::Status::error(
            "Obvestilo o prepisu podatkov po strežniku SMTP še ni na voljo.");
    }
    if (isBlankAddress(email)) {
        m_operator.showMessage(QStringLiteral(
            "Elektronski naslov za pošiljanje obvestila o prepisu podatkov ni podan."));
        return {};
    }
    const QString dataSet = m_dataSetName ? m_dataSetName() : QString();
    const QDateTime now = m_now();
    const QString text = now.date().toString(QStringLiteral("dd.MM.yyyy")) + u' ' +
                         now.time().toString(QStringLiteral("hh:mm:ss")) +
                         QStringLiteral(": na FTP so prepisani podatki od ") + dataSet;
    m_mail.SendViaMailClient(QStringLiteral("Na FTP so prepisani podatki od ") + dataSet, text,
                             QString(), email);
    return {};
}

bool TransferDelivery::sendmail(const QString& email, const QString& archivePath)
{
    return m_mail.sendmail(email, archivePath, m_dataSetName ? m_dataSetName() : QString());
}

} // namespace tovo
